#!/usr/bin/env bash
# The gates that guard against crashes and lost saves, run by CI after the
# test command (scripts/test.sh): the browser tests in WebKit, the test suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer (scripts/sanitize.sh), the long kill test of
# the saves, a minute of the monkey soak on the sanitizer build of the game,
# and each fuzz target for a minute after replaying its corpus and past
# crashes. Installs and builds what it needs (after scripts/test.sh, build/ is
# up to date already).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs="$(bash scripts/jobs.sh)"
bash scripts/build.sh
export SDL_AUDIODRIVER=dummy
# The browser tests again in WebKit (MiniBrowser over WebDriver, under Xvfb),
# the engine of every browser on an iPhone.
RR_BROWSER_ENGINES=webkit bash scripts/web_test.sh
bash scripts/sanitize.sh
bash scripts/kill_saves.sh build/bin/ragdoll-rush --kills 1000
# A minute of the monkey soak against the sanitizer build of the game.
bash scripts/soak.sh --seconds 60 build-asan/bin/ragdoll-rush
bash scripts/fuzz.sh --seconds 60 --jobs "$jobs"
