#!/usr/bin/env bash
# The test suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (float-to-integer overflow included) into build-asan/, and run. Any report
# fails the run: UBSan stops at its first finding, ASan at every error, and
# LeakSanitizer at leaks that are not the system libraries' own (those are
# named, by library, in config/lsan.supp; the game's own code is never
# suppressed). The tests that open a real window (WindowedGame.*) run with
# leak detection off: the OpenGL driver that the window loads is unloaded
# again before the leak report, so its leftovers come from a module with no
# name left to suppress by; every other check stays on for them. They run
# one at a time: under the sanitizers a window's frames are slow enough that
# several windows at once miss their test's timings.
#
#   bash scripts/sanitize.sh [ctest arguments...]   e.g. -R Scene
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="$(bash scripts/jobs.sh)"
flags="-O1 -g -fno-omit-frame-pointer -fsanitize=address,undefined -fsanitize=float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Sanitize -DRR_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS_SANITIZE="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS_SANITIZE="-fsanitize=address,undefined" >/dev/null
cmake --build build-asan -j"$jobs"
export SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/config/lsan.supp:print_suppressions=0"
cd build-asan
status=0
ctest --output-on-failure -j"$jobs" --timeout 1800 -E '^WindowedGame\.' "$@" || status=1
ASAN_OPTIONS="${ASAN_OPTIONS/detect_leaks=1/detect_leaks=0}" \
  ctest --output-on-failure -j1 --timeout 1800 -R '^WindowedGame\.' "$@" || status=1
exit "$status"
