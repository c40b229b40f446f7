#!/usr/bin/env python3
"""Two (or more) builds of the game, measured run by run, interleaved, so that
the load of the machine falls on each alike:

  python3 bench/compare_builds.py GAME [GAME...] [--rounds 3] [--frames 300]

For each round and each game in turn: the first window frame after the
process start (ragdoll-rush --frames 1 --stats, the splash), then, for each
quality preset, frames per second and draw calls on course 10 raced by the
robot player at 1280 x 720 (the drive protocol's "stats" command, as
bench/window_frames.cpp measures it in-process). Prints every run and the
medians, with the machine's load average before and after.
Runs each game under xvfb-run (Mesa's software OpenGL)."""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

COURSE_10 = [
    {"cmd": "set_key", "key": "Unlocked_levels", "value": 9},
    {"cmd": "step", "seconds": 4},
    {"cmd": "autoplay", "on": True, "skip_intro": True},
    {"cmd": "click", "ref": "path:UI/MainMenu/Play"},
    {"cmd": "step", "seconds": 1},
    {"cmd": "click", "handler": "Level_manager.Level_selection_fun", "arg": 10},
    {"cmd": "step", "seconds": 3},
    {"cmd": "ad", "press": "close"},
    {"cmd": "stats", "frames": 120},
]

XVFB = ["xvfb-run", "-a", "-s", "-screen 0 1280x720x24"]


def env():
    e = dict(os.environ)
    e["SDL_AUDIODRIVER"] = "dummy"
    return e


def first_frame_ms(game):
    with tempfile.TemporaryDirectory() as data:
        # xvfb-run starts the server first; the game's own clock starts at its spawn,
        # so the time is taken inside a small wrapper run under the same display.
        wrapper = (
            "import subprocess,sys,time\n"
            "t=time.perf_counter()\n"
            "p=subprocess.Popen(sys.argv[1:],stderr=subprocess.PIPE,stdout=subprocess.DEVNULL)\n"
            "for l in p.stderr:\n"
            "    if l.startswith(b'stats:'):\n"
            "        print((time.perf_counter()-t)*1000); break\n"
            "p.wait()\n")
        out = subprocess.run(XVFB + ["python3", "-c", wrapper, game, "--frames", "1", "--stats", "--data-dir", data],
                             capture_output=True, text=True, env=env(), timeout=120).stdout.strip()
        return float(out)


def course_stats(game, quality, frames):
    lines = [json.dumps(c) for c in COURSE_10] + [json.dumps({"cmd": "stats", "frames": frames}), '{"cmd":"quit"}']
    with tempfile.TemporaryDirectory() as data:
        out = subprocess.run(XVFB + [game, "--drive", "--data-dir", data, "--shots-dir", data, "--quality", str(quality)],
                             input="\n".join(lines) + "\n", capture_output=True, text=True, env=env(), timeout=600).stdout
    answers = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
    stats = [a for a in answers if "fps" in a][-1]
    return stats["fps"], stats["draw_calls"]


def load():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("games", nargs="+")
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--frames", type=int, default=300)
    a = ap.parse_args()
    results = {g: {"start": [], 0: [], 1: [], 2: [], "calls": {0: [], 1: [], 2: []}} for g in a.games}
    print("load average before:", load(), flush=True)
    t0 = time.time()
    for r in range(a.rounds):
        for g in a.games:
            ms = first_frame_ms(g)
            results[g]["start"].append(ms)
            print(f"round {r + 1} {g}: first frame {ms:.0f} ms", flush=True)
            for q in (0, 1, 2):
                fps, calls = course_stats(g, q, a.frames)
                results[g][q].append(fps)
                results[g]["calls"][q].append(calls)
                print(f"round {r + 1} {g}: quality {q} {fps:.1f} fps, {calls:.1f} draw calls", flush=True)
    print("load average after:", load(), f"({time.time() - t0:.0f} s)")
    print("\nmedians:")
    for g in a.games:
        res = results[g]
        print(f"  {g}: first frame {statistics.median(res['start']):.0f} ms; " +
              "; ".join(f"quality {q} {statistics.median(res[q]):.1f} fps, {statistics.median(res['calls'][q]):.1f} draw calls"
                        for q in (0, 1, 2)))


if __name__ == "__main__":
    main()
