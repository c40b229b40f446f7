#!/usr/bin/env python3
"""The heaviest course's headless frame as WebAssembly against native code.

Runs BM_HeaviestCourseFrame (bench/gameplay_content.cpp) natively and as
WebAssembly under node (gameplay_content_wasm, see README.md, "Cost in
WebAssembly"), in turns, and writes each side's median time per frame and
their ratio. Give one or more WebAssembly builds to set side by side:

  python3 bench/wasm_ratio.py --native build/bin/gameplay_content \\
      --wasm before=../old/build-web-tree/bin/gameplay_content_wasm.js \\
      --wasm after=build-web-tree/bin/gameplay_content_wasm.js [--runs 5]

Each run is one process per build, in an order turned by one each run (the
machine's load falls on all alike); medians over the runs of the processes'
CPU time per frame (time spent waiting for a core on a busy machine left out).
"""
import argparse
import json
import statistics
import subprocess
import sys


def frame_times(cmd, case_filter):
    out = subprocess.run(cmd + [f"--benchmark_filter={case_filter}", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    data = json.loads(out[out.index("{"):])
    return {b["name"].split("/iterations")[0]: b["cpu_time"] for b in data["benchmarks"]}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--native", required=True, help="the native gameplay_content binary")
    ap.add_argument("--wasm", action="append", required=True, help="NAME=path of a gameplay_content_wasm.js")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--filter", default="BM_HeaviestCourseFrame")
    args = ap.parse_args()
    builds = [("native", [args.native])]
    for w in args.wasm:
        name, _, path = w.partition("=")
        builds.append((name, ["node", "--no-liftoff", "--no-experimental-fetch", path]))
    times = {name: {} for name, _ in builds}
    for run in range(args.runs):
        turn = run % len(builds)
        for name, cmd in builds[turn:] + builds[:turn]:
            for case, t in frame_times(cmd, args.filter).items():
                times[name].setdefault(case, []).append(t)
        print(f"run {run + 1} of {args.runs} done", file=sys.stderr)
    native = times["native"]
    for case in sorted(native):
        n = statistics.median(native[case])
        line = [f"{case}: native {n:.1f} us"]
        for name, _ in builds[1:]:
            w = statistics.median(times[name][case])
            line.append(f"{name} {w:.1f} us ({w / n:.2f}x)")
        print(", ".join(line) + f"  [medians of {args.runs}]")


if __name__ == "__main__":
    main()
