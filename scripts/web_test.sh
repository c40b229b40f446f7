#!/usr/bin/env bash
# The game in a browser shaped as a phone (tests/web/), in both engines a
# phone's browser runs on: headless Chromium, and WebKit (WebKitGTK's
# MiniBrowser over WebDriver, under Xvfb). Builds the page (scripts/web.sh
# --build-only), installs the tests' node packages from their lock file,
# serves build-web/ on a loopback port and plays it by touch. The tests skip,
# saying why, when a browser cannot start here.
#   RR_BROWSER_ENGINES="chromium webkit"   the engines to run, in order
#   RR_CHROMIUM=PATH                       the Chromium to drive (default: chromium on PATH)
# A WebKit test file that fails is run once more (see below); Chromium's are not.
set -euo pipefail
cd "$(dirname "$0")/.."
engines="${RR_BROWSER_ENGINES:-chromium webkit}"
case " $engines " in
  *" webkit "*) bash scripts/install-deps.sh --webkit ;;
  *) bash scripts/install-deps.sh --browser ;;
esac
bash scripts/web.sh --build-only
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
export RR_WEB_DIR="$PWD/build-web"
failed=0
for engine in $engines; do
  run=(node)
  if [ "$engine" = webkit ] && [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
    # A screen that holds the phone's shape at WebKit's scale either way up.
    run=(xvfb-run -a -s "-screen 0 1600x1600x24" node)
  fi
  # One file after another: each starts its own browser, and two at once would
  # share the machine's two cores with the game's frames.
  for t in tests/web/*.test.mjs; do
    echo "browser tests ($engine): $t"
    if RR_BROWSER_ENGINE="$engine" "${run[@]}" "$t"; then continue; fi
    # WebKit's driver and MiniBrowser, on a loaded machine, now and then
    # lose a command or a frame's timing (a wait that never ends, a jump
    # read before it shows): a WebKit file that fails runs once more, and
    # the run says so. A fault of the game fails both times.
    if [ "$engine" = webkit ]; then
      echo "browser tests ($engine): $t failed; running it once more"
      if RR_BROWSER_ENGINE="$engine" "${run[@]}" "$t"; then
        echo "browser tests ($engine): $t passed the second time (it failed once: see above)"
        continue
      fi
    fi
    failed=1
  done
done
exit "$failed"
