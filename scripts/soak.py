#!/usr/bin/env python3
"""A monkey soak of the headless game through its drive protocol.

Run by scripts/soak.sh (which sets the sanitizers' options); see there for the
usage. One run is one or more sessions of the game, each started as
    GAME --headless --drive --seed S --data-dir <fresh folder>
and fed, from a generator seeded with S, a stream of what a restless player
does: taps on live buttons (the "buttons" command lists them), the back key,
the stick, jumps, scene loads ("load"), reads of the ad SDK's calls and the
player's answers to the ads ("ad": close, watch, accept, decline), the ad
service's own operations (consent shown, granted, revoked; ads asked for), and
frames in between. Every so often it plays a course start to finish with the
robot player (the autoplay command), from a fresh "GamePlay" (a checkpoint,
below); every other session is started with --autoplay, so that the robot also
races the courses the monkey's taps start.

The same seed gives the same lines as long as the game answers the same, so a
run is reproduced by its seed and its number of actions (--actions N plays
exactly N, whatever the time); the summary prints the line that does so.

The run fails on
  - an abnormal end: the game exits other than after a quit it was asked for
    (a "quit" line, or a tap on the game's own quit button), or by a signal;
  - a hang: no answer line within --timeout seconds;
  - an error answer that is not one of the expected refusals (EXPECTED below:
    the stick and jumps with no runner, ad answers with no such ad up, a tap
    on a button that the tap before it hid);
  - a sanitizer's report on standard error (AddressSanitizer, LeakSanitizer,
    UndefinedBehaviorSanitizer's "runtime error:", ThreadSanitizer), even in a
    session that otherwise ended well;
  - objects that pile up. The rule: each checkpoint loads "GamePlay" afresh and
    waits for its main menu, a state that holds the same objects every time
    (the scene's own and the few kept across loads: the ad service, the music,
    the robot player). The count at a checkpoint may exceed the lowest count
    of the session's earlier checkpoints by at most max(16, 2% of it): more is
    objects left over from what went before, growing without bound over a
    long run. Between checkpoints (courses spawn and remove capsules) any
    sample above 4 times the first checkpoint's count fails at once.
"""

import argparse
import json
import os
import random
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from collections import deque

# Error answers a restless player is expected to get: (command, pattern of the
# error). Anything else is a fault.
EXPECTED = [
    ("move", r"^not available: no player character is live$"),
    ("jump", r"^not available: no player character is live$"),
    ("ad", r"^no (full-screen ad|rewarded ad|consent question) on screen$"),
    # A tap can hide or disable the next button in the list the monkey read
    # before it (a panel closes); the list is read again before every tap, so
    # only a button that a frame-less earlier tap changed is refused.
    ("click", r"^button '.*' is not (live|interactable)$"),
    # A click is a tap on the middle of the button: a panel, a loading
    # overlay or an ad drawn over it takes the tap, as it would a finger's.
    ("click", r"^the tap on the middle of '.*' pressed nothing: it landed on .*$"),
    ("click", r"^'.*' is not a widget on screen$"),
]

SANITIZER_REPORT = re.compile(
    r"ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|UndefinedBehaviorSanitizer|"
    r"WARNING: ThreadSanitizer|ERROR: MemorySanitizer|==\d+==ABORTING")

MEDIATION_OPS = ["ShowConsent", "GrantConsent", "RevokeConsent", "LoadConsent", "ShowInterstitial",
                 "RequestInterstitial", "ShowRewarded", "RequestRewarded", "ShowBanner", "HideBanner",
                 "RequestBanner", "DestroyBanner"]

COURSES = 10
# The game's own quit button: a tap on it ends the session (a new one starts).
# Chosen as often as any other, it would end most sessions within a few
# hundred actions, too soon for the checkpoints to see objects pile up.
QUIT_BUTTONS = {"UI/Exit/Confirm"}
QUIT_CHANCE = 0.05


class SoakFailure(Exception):
    pass


class Session:
    """One run of the game: lines in, answers out, standard error kept."""

    def __init__(self, binary, seed, work, timeout, extra_args, record):
        self.timeout = timeout
        self.record = record
        self.data = os.path.join(work, "data-%d" % seed)
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data)
        self.err_path = os.path.join(work, "stderr-%d.txt" % seed)
        self.err = open(self.err_path, "wb")
        self.args = [binary, "--headless", "--drive", "--seed", str(seed), "--data-dir", self.data] + extra_args
        self.proc = subprocess.Popen(self.args, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
                                     start_new_session=True)
        self.buf = b""
        self.quit_asked = False
        self.autoplay = False  # started with --autoplay
        self.ended = None  # the exit status once the game has ended

    def ask(self, cmd):
        line = json.dumps(cmd, separators=(",", ":"), ensure_ascii=False)
        self.record("> " + line)
        try:
            self.proc.stdin.write(line.encode() + b"\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, OSError):
            return self.gone(line)
        deadline = time.monotonic() + self.timeout
        fd = self.proc.stdout.fileno()
        while b"\n" not in self.buf:
            left = deadline - time.monotonic()
            if left <= 0:
                self.kill()
                raise SoakFailure("hang: no answer within %g s to %s" % (self.timeout, line))
            ready, _, _ = select.select([fd], [], [], left)
            if not ready:
                continue
            chunk = os.read(fd, 1 << 16)
            if not chunk:
                return self.gone(line)
            self.buf += chunk
        raw, self.buf = self.buf.split(b"\n", 1)
        text = raw.decode("utf-8", errors="replace")
        self.record("< " + text)
        try:
            answer = json.loads(text)
        except ValueError:
            raise SoakFailure("an answer that is not JSON to %s: %s" % (line, text[:200]))
        if not isinstance(answer, dict) or not isinstance(answer.get("ok"), bool):
            raise SoakFailure("an answer without \"ok\" to %s: %s" % (line, text[:200]))
        return answer

    def gone(self, line):
        """The game stopped reading: fine after a quit it was asked for, a fault otherwise."""
        code = self.wait()
        if code == 0 and self.quit_asked:
            return None
        raise SoakFailure("abnormal end: the game exited with %s before answering %s" % (describe(code), line))

    def wait(self, seconds=None):
        if self.ended is None:
            try:
                self.ended = self.proc.wait(timeout=seconds if seconds is not None else self.timeout)
            except subprocess.TimeoutExpired:
                self.kill()
                raise SoakFailure("hang: the game did not end within %g s of its quit" % self.timeout)
        return self.ended

    def kill(self):
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        self.ended = self.proc.wait()

    def close(self):
        if self.ended is None:
            try:
                self.proc.stdin.close()
            except OSError:
                pass
            self.wait()
        self.err.close()

    def stderr_text(self):
        with open(self.err_path, "rb") as f:
            return f.read().decode("utf-8", errors="replace")


def describe(code):
    if code is None:
        return "no status"
    if code < 0:
        try:
            return "signal %s" % signal.Signals(-code).name
        except ValueError:
            return "signal %d" % -code
    return "code %d" % code


class Monkey:
    def __init__(self, opts):
        self.opts = opts
        self.rng = random.Random(opts.seed)
        self.actions = 0
        self.sessions = 0
        self.courses = 0
        self.results = {"won": 0, "lost": 0, "unfinished": 0}
        self.refusals = 0
        self.checkpoints = []  # (session, count) of every checkpoint
        self.peak = 0
        self.transcript = deque(maxlen=60)
        self.full = open(opts.transcript, "w") if opts.transcript else None
        self.session = None
        self.session_checkpoints = []
        self.started = time.monotonic()

    # --- the budget
    def more(self):
        if self.opts.actions is not None:
            return self.actions < self.opts.actions
        return time.monotonic() - self.started < self.opts.seconds

    # --- talking to the game
    def record(self, line):
        self.transcript.append(line if len(line) < 400 else line[:400] + "...")
        if self.full:
            self.full.write(line + "\n")

    def ask(self, cmd, expect_ok=None):
        """Sends one command; an error that is not an expected refusal fails the run."""
        answer = self.session.ask(cmd)
        if answer is None:
            return None
        if not answer["ok"]:
            error = str(answer.get("error", ""))
            expected = any(cmd["cmd"] == c and re.search(p, error) for c, p in EXPECTED)
            if expect_ok or not expected:
                raise SoakFailure("error answer to %s: %s" % (json.dumps(cmd), error))
            self.refusals += 1
        return answer

    def start_session(self):
        if self.session:
            self.end_session()
        self.sessions += 1
        seed = self.opts.seed * 1000 + self.sessions
        # Every other session is started with --autoplay: the robot player then
        # races every course the monkey's taps start, as well as its own.
        autoplay = self.sessions % 2 == 0
        self.session = Session(self.opts.game, seed, self.opts.work, self.opts.timeout,
                               self.opts.game_args + (["--autoplay"] if autoplay else []), self.record)
        self.session.autoplay = autoplay
        self.session_checkpoints = []
        self.checkpoint(load=False)  # the splash loads "GamePlay" itself

    def end_session(self, quit_line=True):
        s = self.session
        if quit_line and s.ended is None:
            s.quit_asked = True
            self.ask({"cmd": "quit"})
        s.close()
        code = s.ended
        text = s.stderr_text()
        self.session = None
        check_report(text)
        if code != 0:
            raise SoakFailure("abnormal end: the game exited with %s" % describe(code))

    def alive(self):
        """False once the game quit as asked (its quit button); a new session then starts."""
        if self.session.ended is not None:
            self.end_session(quit_line=False)
            self.start_session()
            return False
        return True

    # --- what is there
    def objects(self):
        a = self.ask({"cmd": "objects"}, expect_ok=True)
        if a is None:
            return None
        count = a["count"]
        self.peak = max(self.peak, count)
        if self.session_checkpoints and count > 4 * self.session_checkpoints[0]:
            raise SoakFailure("objects pile up: %d in the scene, over 4 times the %d of the session's first checkpoint"
                              % (count, self.session_checkpoints[0]))
        return count

    def live(self, ref):
        a = self.session.ask({"cmd": "get", "ref": ref})
        return bool(a and a.get("ok") and a.get("live"))

    def step(self, frames):
        return self.ask({"cmd": "step", "frames": int(frames)}, expect_ok=True)

    def load(self, scene):
        """Loads `scene` by name. The game loads scenes only with its clock running (from a
        pause it goes home or on first, and the time scale outlives a load), so a pause is
        resumed first, as the pause panel's resume button does."""
        t = self.ask({"cmd": "time"}, expect_ok=True)
        if t is None:
            return None
        if t["time_scale"] == 0:
            self.ask({"cmd": "call", "ref": "GameManager_AR", "op": "Resume_fun"}, expect_ok=True)
        return self.ask({"cmd": "load", "scene": scene}, expect_ok=True)

    def checkpoint(self, load=True):
        """A fresh "GamePlay" at its main menu; the objects counted there must not pile up."""
        if load and self.load("GamePlay") is None:
            return
        for _ in range(40):  # the splash's wait, or the load's two frames, then the menu
            if self.step(30) is None:
                return
            if self.live("path:UI/MainMenu/Play"):
                break
        else:
            raise SoakFailure("a fresh \"GamePlay\" showed no main menu within 20 s of game time")
        count = self.objects()
        if count is None:
            return
        earlier = self.session_checkpoints
        if earlier:
            low = min(earlier)
            slack = max(16, low // 50)
            if count > low + slack:
                raise SoakFailure("objects pile up: %d at a fresh main menu, more than %d + %d (the lowest of the "
                                  "session's %d earlier checkpoints: %s)"
                                  % (count, low, slack, len(earlier), earlier[-10:]))
        earlier.append(count)
        self.checkpoints.append((self.sessions, count))

    # --- a course with the robot player
    def course(self):
        self.courses += 1
        self.ask({"cmd": "set_key", "key": "Unlocked_levels", "value": COURSES - 1}, expect_ok=True)
        self.ask({"cmd": "set_key", "key": "Current_player", "value": 0}, expect_ok=True)
        self.checkpoint()
        if self.session is None or self.session.ended is not None:
            return
        number = self.rng.randint(1, COURSES)
        mode = "win" if self.rng.random() < 0.7 else "fail"
        self.ask({"cmd": "click", "handler": "MainMenu_manager.Play_fun"}, expect_ok=True)
        self.step(360)
        self.ask({"cmd": "click", "handler": "Level_manager.Level_selection_fun", "arg": number}, expect_ok=True)
        self.ask({"cmd": "autoplay", "on": True, "mode": mode, "skip_intro": True}, expect_ok=True)
        result = "unfinished"
        for _ in range(120):  # at most 240 s of game time
            if self.step(120) is None:
                return
            if self.live("GameManager_AR.Level_win_Panel"):
                result = "won"
                break
            if self.live("GameManager_AR.Level_lose_panel"):
                result = "lost"
                break
        self.results[result] += 1
        self.ask({"cmd": "autoplay", "on": self.session.autoplay}, expect_ok=True)
        self.actions += 1

    # --- one restless action
    def action(self):
        r = self.rng
        kind = r.choices(
            ["tap", "step", "back", "stick", "jump", "calls", "answer_ad", "ad_service", "load", "log", "count",
             "keys", "time"],
            weights=[30, 22, 6, 8, 5, 3, 5, 4, 2, 3, 3, 1, 1])[0]
        if kind == "tap":
            a = self.ask({"cmd": "buttons"}, expect_ok=True)
            if a is None or not a["paths"]:
                self.step(r.randint(1, 30))
            else:
                path = r.choice(a["paths"])
                others = [q for q in a["paths"] if q not in QUIT_BUTTONS]
                if path in QUIT_BUTTONS and others and r.random() > QUIT_CHANCE:
                    path = r.choice(others)
                # The game's own quit button ends the session, as a player's
                # tap on it ends the game; a new session then starts.
                self.session.quit_asked = True
                self.ask({"cmd": "click", "ref": "path:" + path})
                quit_now = self.session.ask({"cmd": "time"}) is None
                self.session.quit_asked = False
                if quit_now:
                    self.record("# the game quit after the tap on " + path)
                elif r.random() < 0.7:
                    self.step(r.randint(1, 20))
        elif kind == "step":
            self.step(r.choice([1, 2, 5, 15, 30, 60, 120, 240]))
        elif kind == "back":
            self.ask({"cmd": "key", "key": "escape"}, expect_ok=True)
            self.step(r.randint(1, 10))
        elif kind == "stick":
            x, y = r.choice([(0, 1), (0, -1), (1, 0), (-1, 0), (0, 0), (r.uniform(-1, 1), r.uniform(-1, 1))])
            self.ask({"cmd": "move", "x": round(x, 3), "y": round(y, 3)})
            self.step(r.randint(1, 60))
        elif kind == "jump":
            self.ask({"cmd": "jump"})
            self.step(r.randint(1, 30))
        elif kind == "calls":
            self.ask({"cmd": "ads"}, expect_ok=True)
        elif kind == "answer_ad":
            self.ask({"cmd": "ad", "press": r.choice(["close", "close", "watch", "accept", "decline"])})
        elif kind == "ad_service":
            self.ask({"cmd": "call", "ref": "Mediation", "op": r.choice(MEDIATION_OPS)}, expect_ok=True)
        elif kind == "load":
            if self.load(r.choice(["GamePlay", "GamePlay", "Splash"])) is not None:
                self.step(r.randint(2, 200))
        elif kind == "log":
            self.ask({"cmd": "log"}, expect_ok=True)
        elif kind == "count":
            self.objects()
        elif kind == "keys":
            self.ask({"cmd": "keys"}, expect_ok=True)
        else:
            self.ask({"cmd": "time"}, expect_ok=True)
        self.actions += 1

    def run(self):
        self.start_session()
        # A course first: the robot player, kept from then on, is there
        # before the checkpoints that count.
        self.course()
        while self.more():
            if self.session is None or not self.alive():
                continue
            if self.actions % 25 == 0:
                check_report(self.session.stderr_text())  # a report the game lived on from
            if self.rng.random() < 1.0 / self.opts.course_every:
                self.course()
            else:
                self.action()
        if self.session:
            if self.session.ended is not None:
                self.end_session(quit_line=False)
            else:
                self.end_session()

    def summary(self):
        counts = [c for _, c in self.checkpoints]
        return ("soak: seed %d, %d actions in %.0f s, %d session(s), %d course(s) (%d won, %d lost, %d unfinished), "
                "%d expected refusals; objects at the checkpoints %s, at most %d seen"
                % (self.opts.seed, self.actions, time.monotonic() - self.started, self.sessions, self.courses,
                   self.results["won"], self.results["lost"], self.results["unfinished"], self.refusals,
                   spread(counts), self.peak))


def check_report(text):
    report = SANITIZER_REPORT.search(text)
    if report:
        raise SoakFailure("a sanitizer report on standard error:\n" + tail(text[max(0, report.start() - 200):], 80))


def spread(counts):
    if not counts:
        return "(none)"
    return "%d..%d over %d" % (min(counts), max(counts), len(counts))


def tail(text, lines):
    return "\n".join(text.splitlines()[-lines:])


# ---------------------------------------------------------------------------
# The self-test: a stand-in game that answers the protocol and misbehaves in
# one way each, to show that each kind of fault fails the soak.

def fake_game(mode):
    """Answers drive lines on standard input the way `mode` says."""
    count = 1000
    answered = 0
    for line in sys.stdin:
        answered += 1
        cmd = json.loads(line)
        name = cmd.get("cmd")
        out = {"ok": True}
        if name == "quit":
            print(json.dumps(out), flush=True)
            if mode == "leak-report":
                sys.stderr.write("==1==ERROR: LeakSanitizer: detected memory leaks\n")
            return 0
        if mode == "crash" and answered > 40:
            os.kill(os.getpid(), signal.SIGABRT)
        if mode == "hang" and answered > 40:
            time.sleep(3600)
        if mode == "ubsan" and answered == 30:
            sys.stderr.write("src/x.cpp:1:2: runtime error: signed integer overflow\n")
        if mode == "exit" and answered > 40:
            return 0
        if name == "step":
            out.update(frame=answered, clock=answered / 60.0)
        elif name == "get":
            out.update(live=True, path=cmd.get("ref", ""))
        elif name == "objects":
            if mode == "pile-up":
                count += 40
            out.update(count=count, live=count // 2, roots=10)
        elif name == "buttons":
            out.update(count=1, paths=["UI/MainMenu/Play"])
        elif name == "autoplay":
            out.update(on=cmd.get("on", True), mode="win", state="racing")
        elif name == "log":
            out.update(lines=[])
        elif name == "ads":
            out.update(calls=[])
        elif name == "keys":
            out.update(keys={})
        elif name == "time":
            out.update(clock=answered / 60.0, frame=answered, time_scale=1.0)
        elif name in ("move", "jump"):
            out = {"ok": False, "error": "not available: no player character is live"}
        elif name == "click" and mode == "bad-error":
            out = {"ok": False, "error": "the game stopped: something broke"}
        print(json.dumps(out), flush=True)
    return 0


def self_test():
    here = os.path.abspath(__file__)
    work = tempfile.mkdtemp(prefix="rr-soak-self-")
    cases = [
        ("well", None),
        ("crash", "abnormal end"),
        ("hang", "hang"),
        ("exit", "abnormal end"),
        ("bad-error", "error answer"),
        ("ubsan", "sanitizer report"),
        ("leak-report", "sanitizer report"),
        ("pile-up", "objects pile up"),
    ]
    failed = []
    for mode, expected in cases:
        fake = os.path.join(work, "fake-" + mode)
        with open(fake, "w") as f:
            f.write("#!/bin/sh\nexec %s %s --fake-game %s\n" % (sys.executable, here, mode))
        os.chmod(fake, 0o755)
        cmd = [sys.executable, here, "--actions", "200", "--timeout", "2", "--work", work, fake]
        r = subprocess.run(cmd, capture_output=True, text=True, timeout=120)
        got = r.stdout + r.stderr
        ok = (r.returncode == 0) if expected is None else (r.returncode == 1 and expected in got)
        print("soak self-test: %-12s %s" % (mode, "caught as expected" if ok and expected else
                                                   "passes as expected" if ok else "WRONG"))
        if not ok:
            failed.append(mode)
            print(tail(got, 15))
    shutil.rmtree(work, ignore_errors=True)
    if failed:
        print("soak self-test: not caught: " + ", ".join(failed))
        return 1
    print("soak self-test: every kind of fault fails the soak")
    return 0


def main():
    p = argparse.ArgumentParser(description="A monkey soak of the headless game (see scripts/soak.sh).")
    p.add_argument("game", nargs="?", help="the game's executable (a sanitizer build too)")
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--seconds", type=float, default=60)
    p.add_argument("--minutes", type=float)
    p.add_argument("--actions", type=int, help="exactly this many actions, whatever the time")
    p.add_argument("--timeout", type=float, default=120, help="seconds to wait for one answer")
    p.add_argument("--course-every", type=float, default=40, help="one course in this many actions, on average")
    p.add_argument("--transcript", help="write every line sent and answered to this file")
    p.add_argument("--work", help="a folder for the sessions' data and standard error (default: a fresh one)")
    p.add_argument("--game-arg", action="append", default=[], dest="game_args")
    p.add_argument("--self-test", action="store_true")
    p.add_argument("--fake-game", help=argparse.SUPPRESS)
    opts = p.parse_args()
    if opts.fake_game:
        return fake_game(opts.fake_game)
    if opts.self_test:
        return self_test()
    if not opts.game:
        p.error("give the game's executable")
    if not os.access(opts.game, os.X_OK):
        p.error("%s is not an executable" % opts.game)
    if opts.minutes is not None:
        opts.seconds = opts.minutes * 60
    own_work = opts.work is None
    if own_work:
        opts.work = tempfile.mkdtemp(prefix="rr-soak-")
    os.makedirs(opts.work, exist_ok=True)
    monkey = Monkey(opts)
    status = 0
    try:
        monkey.run()
    except SoakFailure as e:
        status = 1
        print("soak: FAILED: %s" % e)
        if monkey.session:
            if monkey.session.ended is None:
                monkey.session.kill()
            monkey.session.close()
            text = monkey.session.stderr_text()
            report = SANITIZER_REPORT.search(text)
            if report and "sanitizer report" not in str(e):
                print("soak: and a sanitizer report on standard error:\n" + tail(text[report.start() - 200:], 80))
            elif text.strip():
                print("soak: the game's standard error ends:\n" + tail(text, 30))
        print("soak: the last lines sent (>) and answered (<):")
        for line in monkey.transcript:
            print("  " + line)
        print("soak: to replay it: scripts/soak.sh --seed %d --actions %d %s"
              % (opts.seed, monkey.actions + 1, opts.game))
    finally:
        if monkey.full:
            monkey.full.close()
        if own_work and status == 0:
            shutil.rmtree(opts.work, ignore_errors=True)
        elif status:
            print("soak: the sessions' data and standard error are in %s" % opts.work)
    print(monkey.summary())
    return status


if __name__ == "__main__":
    sys.exit(main())
