#!/usr/bin/env bash
# Installs what is missing, builds the game and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRR_BUILD_TESTS=OFF -DRR_BUILD_BENCH=OFF
cmake --build build -j"$(bash scripts/jobs.sh)" --target ragdoll-rush
exec ./build/bin/ragdoll-rush "$@"
