#!/usr/bin/env bash
# The window benchmarks under a virtual display (Xvfb, Mesa's software
# OpenGL, a screen of 1800 x 1800 that holds every window asked for):
#   window_frames   frames per second and draw calls of each quality preset
#                   on course 10 raced by the robot player
#   first_frame     process start to the first window frame (the splash)
#   widget_frame    the widgets' CPU time per frame on course 10 at the size
#                   the page draws a phone (780 x 1688 and on its side)
#
#   bash bench/window_benchmarks.sh [BUILD_DIR] [-- benchmark options]
#
# BUILD_DIR defaults to build/. Three repetitions each, medians reported.
# To compare two builds of the game run by run, see bench/compare_builds.py.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [[ $# -gt 0 && $1 != -- ]]; then build=$1; shift; fi
[[ ${1:-} == -- ]] && shift
run() {
    SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1800x1800x24" "$@"
}
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run "$build/bin/window_frames" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
run "$build/bin/first_frame" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
run "$build/bin/widget_frame" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
