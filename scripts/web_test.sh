#!/usr/bin/env bash
# The game in a browser shaped as a phone (tests/web/), in both engines a
# phone's browser runs on: headless Chromium, and WebKit (WebKitGTK's
# MiniBrowser over WebDriver, under Xvfb). Builds the page (scripts/web.sh
# --build-only), installs the tests' node packages from their lock file,
# serves build-web/ on a loopback port and plays it by touch. The tests skip,
# saying why, when a browser cannot start here.
#   RR_BROWSER_ENGINES="chromium webkit"   the engines to run, in order
#   RR_CHROMIUM=PATH                       the Chromium to drive (default: chromium on PATH)
# A WebKit test file that fails is run up to twice more (see below); Chromium's are not.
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
  # In WebKit, now and then a page of the game stops answering at its load
  # or traps in a frame ("Out of bounds memory access"), more often the
  # busier the machine; Chromium runs the same page without either. Until
  # that is found, a WebKit file that fails runs up to twice more, and the
  # run says so. A fault of the game's own fails every time.
  runs=1
  if [ "$engine" = webkit ]; then runs=3; fi
  # One file after another: each starts its own browser, and two at once would
  # share the machine's two cores with the game's frames.
  for t in tests/web/*.test.mjs; do
    echo "browser tests ($engine): $t"
    try=1
    until RR_BROWSER_ENGINE="$engine" "${run[@]}" "$t"; do
      if [ "$try" -ge "$runs" ]; then failed=1; continue 2; fi
      try=$((try + 1))
      echo "browser tests ($engine): $t failed; run $try of $runs"
    done
    if [ "$try" -gt 1 ]; then echo "browser tests ($engine): $t passed at run $try (it failed before: see above)"; fi
  done
done
exit "$failed"
