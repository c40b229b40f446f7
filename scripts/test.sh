#!/usr/bin/env bash
# The test command: installs what is missing, builds everything and runs the
# test suite (unit, headless end-to-end, the windowed tests under Xvfb, the
# tree checks and the bounded kill test of the saves), then the browser build
# played in headless Chromium (scripts/web_test.sh). The gates (the browser
# tests in WebKit, sanitizers, the long kill test, soak, fuzzing) are
# scripts/gates.sh, which CI runs after this.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(bash scripts/jobs.sh)"
bash scripts/build.sh
export SDL_AUDIODRIVER=dummy
(cd build && ctest --output-on-failure -j"$jobs" --timeout 900)
# The page in headless Chromium shaped as a phone, played by touch (WebKit's
# run of the same tests is one of the gates).
RR_BROWSER_ENGINES=chromium bash scripts/web_test.sh
