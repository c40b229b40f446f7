#!/usr/bin/env bash
# Installs what is missing, builds everything and runs the whole test suite
# (unit, headless end-to-end, and the windowed screenshot test under Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(bash scripts/jobs.sh)"
# Warnings are errors here (gcc, the compiler these machines build with).
werror=OFF
if "${CXX:-c++}" --version 2>/dev/null | grep -qiE 'g\+\+|gcc'; then werror=ON; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRR_WERROR="$werror"
cmake --build build -j"$jobs"
export SDL_AUDIODRIVER=dummy
cd build
ctest --output-on-failure -j"$jobs" --timeout 900
