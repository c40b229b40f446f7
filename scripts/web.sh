#!/usr/bin/env bash
# The game in a web browser: installs what is missing, builds the libraries
# once into a cache outside the checkout (scripts/web_libs.sh), builds the
# page into build-web/ and serves it on http://127.0.0.1:8080/.
#
#   bash scripts/web.sh                # build and serve on this machine only
#   bash scripts/web.sh --lan          # serve on every interface (a phone on the same network)
#   bash scripts/web.sh --port 9000    # another port
#   bash scripts/web.sh --build-only   # build, do not serve
#
# build-web/ is a plain static site: copy it to any web host.
set -euo pipefail
cd "$(dirname "$0")/.."
serve=1
bind=127.0.0.1
port=8080
while [ $# -gt 0 ]; do
  case "$1" in
    --build-only) serve=0 ;;
    --lan) bind=0.0.0.0 ;;
    --port)
      [ $# -ge 2 ] || { echo "web.sh: --port needs a number" >&2; exit 2; }
      port="$2"; shift ;;
    -h|--help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "web.sh: unknown option '$1' (--build-only, --lan, --port N)" >&2; exit 2 ;;
  esac
  shift
done

bash scripts/install-deps.sh --web
# Emscripten's JavaScript tools need Debian's node modules (acorn), which a
# nodejs from elsewhere does not look for by itself.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
jobs="${RR_JOBS:-$(bash scripts/jobs.sh)}"
libs="$(RR_JOBS="$jobs" bash scripts/web_libs.sh | tail -1)"

# The build tree beside the page, outside it: build-web/ holds the site only.
emcmake cmake -S . -B build-web-tree -DCMAKE_BUILD_TYPE=Release -DRR_WEB_LIBS="$libs" \
  -DRR_WEB_OUT="$PWD/build-web" -DRR_BUILD_TESTS=OFF -DRR_BUILD_BENCH=OFF >/dev/null
cmake --build build-web-tree -j"$jobs" --target ragdoll-rush-web
echo "web: the page is in build-web/ ($(du -sh build-web | cut -f1))"

[ "$serve" -eq 1 ] || exit 0
echo "web: serving build-web/ on http://$bind:$port/ (Ctrl+C stops)"
if [ "$bind" = 0.0.0.0 ]; then
  for a in $(hostname -I 2>/dev/null); do echo "web: on the same network: http://$a:$port/"; done
fi
exec python3 -m http.server "$port" --bind "$bind" --directory build-web
