#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# (unit, headless end-to-end, the windowed tests under Xvfb, the tree checks
# and the kill test of the saves), the browser build played in headless
# Chromium (scripts/web_test.sh), then the gates that guard against crashes:
# the suite again under AddressSanitizer and UndefinedBehaviorSanitizer, a
# minute of the monkey soak on that build, and each fuzz target for a minute
# after replaying its corpus and past crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(bash scripts/jobs.sh)"
# Warnings are errors here (gcc, the compiler these machines build with).
werror=ON
if "${CXX:-c++}" -dM -E -x c++ /dev/null 2>/dev/null | grep -q __clang__; then werror=OFF; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRR_WERROR="$werror"
cmake --build build -j"$jobs"
export SDL_AUDIODRIVER=dummy
(cd build && ctest --output-on-failure -j"$jobs" --timeout 900)
# The page in headless Chromium shaped as a phone, played by touch.
bash scripts/web_test.sh
bash scripts/sanitize.sh
# A minute of the monkey soak against the sanitizer build of the game.
bash scripts/soak.sh --seconds 60 build-asan/bin/ragdoll-rush
bash scripts/fuzz.sh --seconds 60 --jobs "$jobs"
