#!/usr/bin/env bash
# The game in headless Chromium shaped as a phone (tests/web/): builds the
# page (scripts/web.sh --build-only), installs the tests' node packages from
# their lock file, serves build-web/ on a loopback port and plays it by touch.
# The tests skip, saying why, when no browser can start here.
#   RR_CHROMIUM=PATH   the browser to drive (default: chromium on PATH)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --browser
bash scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
export RR_WEB_DIR="$PWD/build-web"
failed=0
# One file after another: each starts its own browser, and two at once would
# share the machine's two cores with the game's frames.
for t in tests/web/*.test.mjs; do
  echo "browser tests: $t"
  node "$t" || failed=1
done
exit "$failed"
