#!/usr/bin/env bash
# Configures and builds build/ the way the test command tests it: everything
# (game, tools, tests), RelWithDebInfo, warnings as errors under gcc (the
# compiler these machines build with). Does not install anything.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=ON
if "${CXX:-c++}" -dM -E -x c++ /dev/null 2>/dev/null | grep -q __clang__; then werror=OFF; fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRR_WERROR="$werror"
cmake --build build -j"$(bash scripts/jobs.sh)"
