#!/usr/bin/env bash
# Builds the libraries of the browser build once, with Emscripten, from
# Debian's source packages, into a cache folder outside the checkout:
#   ${RR_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ragdoll-rush-web}
# Emscripten's own ports fetch their sources from elsewhere and are not used.
#
#   SDL2 2.26.5, Bullet 3.24, Dear ImGui 1.86, SQLite 3.40.1 and Google
#   Benchmark 1.7.1 (for the WebAssembly benchmarks) from bookworm;
#   Recast/Detour 1.6.0 from the unstable suite (bookworm's tarball is
#   missing from the mirror). The header-only nlohmann-json and stb are
#   copied from the system's own packages.
#
# The libraries land in <cache>/libs-<key>/ (include/, lib/), where <key> is a
# hash of the compiler's version, the source versions and the options below,
# so a change of any of them builds afresh and an unchanged one is reused.
# The last line written on standard output is that folder.
#
# The sources come through apt with a source list of this script's own,
# passed as options, so the system's apt setup is left as it is.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cache="${RR_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/ragdoll-rush-web}"
jobs="${RR_JOBS:-$(bash "$here/jobs.sh")}"
# Emscripten's JavaScript tools need Debian's node modules (acorn), which a
# nodejs from elsewhere does not look for by itself.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"

# Source packages: name/suite, and the tarball that must come down.
SDL_PKG="libsdl2/bookworm";  SDL_TAR="libsdl2_2.26.5+dfsg.orig.tar.gz"
BULLET_PKG="bullet/bookworm"; BULLET_TAR="bullet_3.24+dfsg.orig.tar.xz"
IMGUI_PKG="imgui/bookworm";  IMGUI_TAR="imgui_1.86+ds.orig.tar.xz"
RECAST_PKG="recastnavigation/sid"; RECAST_TAR="recastnavigation_1.6.0+dfsg.orig.tar.gz"
SQLITE_PKG="sqlite3/bookworm"; SQLITE_TAR="sqlite3_3.40.1.orig.tar.xz"
BENCH_PKG="benchmark/bookworm"; BENCH_TAR="benchmark_1.7.1.orig.tar.gz"

LIB_CFLAGS="-O3 -DNDEBUG"
SDL_OPTS="-DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF"
BULLET_OPTS="-DBUILD_SHARED_LIBS=OFF -DBUILD_BULLET2_DEMOS=OFF -DBUILD_EXTRAS=OFF -DBUILD_UNIT_TESTS=OFF \
-DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DINSTALL_LIBS=ON"
RECAST_OPTS="-DRECASTNAVIGATION_DEMO=OFF -DRECASTNAVIGATION_TESTS=OFF -DRECASTNAVIGATION_EXAMPLES=OFF -DBUILD_SHARED_LIBS=OFF"
IMGUI_DEFS="-DIMGUI_IMPL_OPENGL_ES3"
SQLITE_DEFS="-DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_DEFAULT_MEMSTATUS=0 -DSQLITE_OMIT_DEPRECATED"
BENCH_OPTS="-DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_INSTALL=ON -DBUILD_SHARED_LIBS=OFF"
HEADER_PKGS="$(dpkg-query -W -f='${Package} ${Version}\n' nlohmann-json3-dev libstb-dev 2>/dev/null || true)"

if ! command -v emcc >/dev/null; then
  echo "web libraries: emcc is missing (bash scripts/install-deps.sh --web installs it)" >&2
  exit 1
fi
# sed reads all of it: with head, emcc could die of a broken pipe and stop the script.
emcc_version="$(emcc --version | sed -n 1p)"
key="$(printf '%s\n' "$emcc_version" "$SDL_TAR" "$BULLET_TAR" "$IMGUI_TAR" "$RECAST_TAR" "$SQLITE_TAR" "$BENCH_TAR" \
  "$LIB_CFLAGS" "$SDL_OPTS" "$BULLET_OPTS" "$RECAST_OPTS" "$IMGUI_DEFS" "$SQLITE_DEFS" "$BENCH_OPTS" "$HEADER_PKGS" | sha256sum | cut -c1-16)"
prefix="$cache/libs-$key"
if [ -f "$prefix/.complete" ]; then
  echo "web libraries: reusing $prefix" >&2
  echo "$prefix"
  exit 0
fi

# --- Sources -----------------------------------------------------------------
src="$cache/sources"
mkdir -p "$src"
missing=()
for tar in "$SDL_TAR" "$BULLET_TAR" "$IMGUI_TAR" "$RECAST_TAR" "$SQLITE_TAR" "$BENCH_TAR"; do
  [ -s "$src/$tar" ] || missing+=("$tar")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt_dir="$cache/apt"
  mkdir -p "$apt_dir/lists/partial"
  # The same mirror and keyring as the system's own list, for sources.
  uri="http://deb.debian.org/debian"
  keyring="/usr/share/keyrings/debian-archive-keyring.gpg"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    u="$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)"
    k="$(awk '/^Signed-By:/ {print $2; exit}' /etc/apt/sources.list.d/debian.sources)"
    [ -n "$u" ] && uri="$u"
    [ -n "$k" ] && keyring="$k"
  fi
  cat >"$apt_dir/deb-src.sources" <<EOF
Types: deb-src
URIs: $uri
Suites: bookworm sid
Components: main
Signed-By: $keyring
EOF
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/deb-src.sources" -o "Dir::Etc::SourceParts=/dev/null"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o "Debug::NoLocking=1")
  mkdir -p "$apt_dir/cache/archives/partial"
  echo "web libraries: fetching the source packages" >&2
  apt-get "${apt_opts[@]}" update -qq >&2
  for pkg in "$SDL_PKG" "$BULLET_PKG" "$IMGUI_PKG" "$RECAST_PKG" "$SQLITE_PKG" "$BENCH_PKG"; do
    # An unstable package may lack its .dsc while its tarballs download:
    # whether the tarball came is what counts, not apt's exit status.
    (cd "$src" && apt-get "${apt_opts[@]}" source --download-only "$pkg" >/dev/null 2>&1) || true
  done
  for tar in "${missing[@]}"; do
    if [ ! -s "$src/$tar" ]; then
      echo "web libraries: the source tarball $tar did not download" >&2
      exit 1
    fi
  done
fi

# --- Build -------------------------------------------------------------------
work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix/include" "$prefix/lib"
unpack() {  # tarball -> the folder it holds, in $work
  local dir
  dir="$(tar tf "$src/$1" | head -1 | cut -d/ -f1)"
  tar xf "$src/$1" -C "$work"
  echo "$work/$dir"
}
cmake_lib() {  # source folder, build folder, options...
  local s="$1" b="$2"
  shift 2
  emcmake cmake -S "$s" -B "$b" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_FLAGS_RELEASE="$LIB_CFLAGS" -DCMAKE_CXX_FLAGS_RELEASE="$LIB_CFLAGS" "$@" >"$b.log" 2>&1 \
    || { tail -40 "$b.log" >&2; return 1; }
}

echo "web libraries: building SDL2" >&2
d="$(unpack "$SDL_TAR")"
# shellcheck disable=SC2086
cmake_lib "$d" "$work/sdl" $SDL_OPTS
emmake make -C "$work/sdl" -j"$jobs" install >"$work/sdl-make.log" 2>&1 || { tail -40 "$work/sdl-make.log" >&2; exit 1; }

echo "web libraries: building Bullet" >&2
d="$(unpack "$BULLET_TAR")"
# shellcheck disable=SC2086
cmake_lib "$d" "$work/bullet" $BULLET_OPTS
emmake make -C "$work/bullet" -j"$jobs" BulletDynamics BulletCollision LinearMath >"$work/bullet-make.log" 2>&1 \
  || { tail -40 "$work/bullet-make.log" >&2; exit 1; }
mkdir -p "$prefix/include/bullet"
(cd "$d/src" && find . -name '*.h' -exec cp --parents {} "$prefix/include/bullet/" \;)
find "$work/bullet" -name 'lib*.a' \( -name 'libBulletDynamics*' -o -name 'libBulletCollision*' -o -name 'libLinearMath*' \) \
  -exec cp {} "$prefix/lib/" \;

echo "web libraries: building Recast/Detour" >&2
d="$(unpack "$RECAST_TAR")"
# shellcheck disable=SC2086
cmake_lib "$d" "$work/recast" $RECAST_OPTS
emmake make -C "$work/recast" -j"$jobs" install >"$work/recast-make.log" 2>&1 || { tail -40 "$work/recast-make.log" >&2; exit 1; }

echo "web libraries: building Dear ImGui" >&2
d="$(unpack "$IMGUI_TAR")"
mkdir -p "$work/imgui" "$prefix/include/imgui/backends"
objs=()
for f in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp backends/imgui_impl_sdl.cpp backends/imgui_impl_opengl3.cpp; do
  o="$work/imgui/$(basename "$f" .cpp).o"
  # shellcheck disable=SC2086
  em++ $LIB_CFLAGS $IMGUI_DEFS -I"$d" -I"$prefix/include/SDL2" -I"$prefix/include" -c "$d/$f" -o "$o"
  objs+=("$o")
done
emar rcs "$prefix/lib/libimgui.a" "${objs[@]}"
cp "$d"/imgui.h "$d"/imconfig.h "$d"/imgui_internal.h "$d"/imstb_*.h "$prefix/include/imgui/"
cp "$d"/backends/imgui_impl_sdl.h "$d"/backends/imgui_impl_opengl3.h "$prefix/include/imgui/backends/"

echo "web libraries: building SQLite" >&2
d="$(unpack "$SQLITE_TAR")"
# The single-file source is generated by the tree's own tools (a native
# compiler and tclsh), then compiled for the browser.
mkdir -p "$work/sqlite-native"
(cd "$work/sqlite-native" && "$d/configure" --disable-tcl >"$work/sqlite-configure.log" 2>&1 \
  && make sqlite3.c >"$work/sqlite-make.log" 2>&1) || { tail -40 "$work/sqlite-make.log" "$work/sqlite-configure.log" >&2 || true; exit 1; }
# shellcheck disable=SC2086
emcc $LIB_CFLAGS $SQLITE_DEFS -c "$work/sqlite-native/sqlite3.c" -o "$work/sqlite3.o"
emar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite3.o"
cp "$work/sqlite-native/sqlite3.h" "$prefix/include/"

echo "web libraries: building Google Benchmark" >&2
d="$(unpack "$BENCH_TAR")"
# shellcheck disable=SC2086
cmake_lib "$d" "$work/benchmark" $BENCH_OPTS
emmake make -C "$work/benchmark" -j"$jobs" install >"$work/benchmark-make.log" 2>&1 \
  || { tail -40 "$work/benchmark-make.log" >&2; exit 1; }

# Header-only libraries, from the system's packages.
for h in nlohmann stb; do
  if [ ! -d "/usr/include/$h" ]; then
    echo "web libraries: /usr/include/$h is missing (bash scripts/install-deps.sh installs it)" >&2
    exit 1
  fi
  cp -r "/usr/include/$h" "$prefix/include/"
done

rm -rf "$work"
touch "$prefix/.complete"
echo "web libraries: built in $prefix" >&2
echo "$prefix"
