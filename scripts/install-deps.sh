#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing the game need,
# only those that are missing. Safe to run again.
#   --web      also what the browser build needs (scripts/web.sh): Emscripten,
#              and tclsh to generate SQLite's single-file source
#   --browser  also a browser to test the page in headless (Chromium) and npm
#   --webkit   also WebKit's WebDriver and its MiniBrowser (the engine of every
#              browser on an iPhone), for the browser tests under Xvfb
set -euo pipefail
web=0
browser=0
webkit=0
for arg in "$@"; do
  case "$arg" in
    --web) web=1 ;;
    --browser) web=1; browser=1 ;;
    --webkit) web=1; browser=1; webkit=1 ;;
    *) echo "install-deps.sh: unknown option '$arg' (--web, --browser, --webkit)" >&2; exit 2 ;;
  esac
done
packages=(
  build-essential cmake pkg-config python3
  libsdl2-dev libgl-dev
  libbullet-dev librecast-dev
  libimgui-dev libstb-dev
  nlohmann-json3-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth fonts-dejavu-core libgl1-mesa-dri
  clang libclang-rt-14-dev sqlite3
)
if [ "$web" -eq 1 ]; then
  packages+=(emscripten tcl)
fi
if [ "$browser" -eq 1 ]; then
  packages+=(chromium)
  # npm comes with some builds of nodejs; Debian's own nodejs needs the npm package.
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "$webkit" -eq 1 ]; then
  packages+=(webkit2gtk-driver)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
