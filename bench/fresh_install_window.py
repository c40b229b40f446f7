#!/usr/bin/env python3
"""Frames per second of a fresh install's window, two (or more) builds side by
side, run by run, interleaved, so that the load of the machine falls on each
alike:

  python3 bench/fresh_install_window.py GAME [GAME...] [--rounds 5] [--frames 600]
                                       [--size 720x1280] [--threads 2] [--cpus 0-3]

Each run is course 10 raced by the robot player in a window of --size under
xvfb-run (Mesa's llvmpipe, LP_NUM_THREADS=--threads render threads), with an
empty data folder: the quality a fresh install draws, the scene's scale left to
the game. After the course is reached (bench/compare_builds.py's steps) a few
seconds are drawn for the scale to settle, then --frames frames are counted
(the drive protocol's "stats": frames over wall time). --cpus pins every run
to the same processors (taskset). Prints every run and the medians."""
import argparse
import json
import os
import statistics
import subprocess
import tempfile
import time

from compare_builds import COURSE_10, load


def run_course(game, a):
    lines = [json.dumps(c) for c in COURSE_10]
    lines += [json.dumps({"cmd": "stats", "frames": a.settle_frames}), json.dumps({"cmd": "stats", "frames": a.frames})]
    lines.append('{"cmd":"quit"}')
    w, h = a.size.split("x")
    e = dict(os.environ, SDL_AUDIODRIVER="dummy", LP_NUM_THREADS=str(a.threads))
    screen = f"-screen 0 {int(w) + 64}x{int(h) + 64}x24"
    cmd = ["xvfb-run", "-a", "-s", screen]
    if a.cpus:
        cmd += ["taskset", "-c", a.cpus]
    with tempfile.TemporaryDirectory() as data:
        cmd += [game, "--drive", "--data-dir", data, "--shots-dir", data, "--width", w, "--height", h]
        out = subprocess.run(cmd, input="\n".join(lines) + "\n", capture_output=True, text=True, env=e,
                             timeout=900).stdout
    answers = [json.loads(l) for l in out.splitlines() if l.startswith("{")]
    stats = [x for x in answers if "fps" in x]
    if len(stats) < 3:
        raise SystemExit(f"{game}: the course was not reached: {out[-2000:]}")
    return stats[-1]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("games", nargs="+")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--frames", type=int, default=600)
    ap.add_argument("--settle-frames", type=int, default=360)
    ap.add_argument("--size", default="720x1280")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--cpus", default="")
    a = ap.parse_args()
    fps = {g: [] for g in a.games}
    print("load average before:", load(), flush=True)
    t0 = time.time()
    for r in range(a.rounds):
        for g in a.games:
            s = run_course(g, a)
            fps[g].append(s["fps"])
            scale = f", scene scale {s['scene_scale']:.2f}" if "scene_scale" in s else ""
            print(f"round {r + 1} {g}: {s['fps']:.1f} fps, {s['draw_calls']:.1f} draw calls, "
                  f"{s['draw_total_ms']:.1f} ms drawing{scale}", flush=True)
    print("load average after:", load(), f"({time.time() - t0:.0f} s)")
    print(f"\nmedians of {a.rounds} ({a.size}, LP_NUM_THREADS={a.threads}, a fresh install):")
    for g in a.games:
        print(f"  {g}: {statistics.median(fps[g]):.1f} fps (runs {', '.join(f'{x:.1f}' for x in fps[g])})")


if __name__ == "__main__":
    main()
