#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang and libFuzzer, then for each:
#   1. replays its committed corpus (fuzz/corpus/<target>/),
#   2. replays every crash it once found (fuzz/crashes/<target>/),
#   3. fuzzes it for a bounded time, new inputs going to <build>/corpus/<target>/.
#
# Usage: scripts/fuzz.sh [--seconds N] [--long] [--build DIR] [--jobs N] [TARGET...]
#   --seconds N  fuzzing time per target (default 60, for CI)
#   --long       four hours per target (a run to leave overnight)
#   --build DIR  the build folder (default build-fuzz)
#   --jobs N     build jobs (default 4)
#   TARGET...    only these targets (default: every one fuzz/CMakeLists.txt lists)
# With no clang or no libFuzzer it prints why and exits 0 (skipped).
# Exit 1 when a replay or a fuzzing run fails; the crash files are named.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
build=build-fuzz
jobs=4
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --long) seconds=14400; shift ;;
    --build) build="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number" >&2; exit 2 ;; esac

cxx=${CXX:-clang++}
if ! command -v "$cxx" > /dev/null 2>&1; then
  echo "fuzz.sh: skipped: no clang ('$cxx' not found; install clang or set CXX)"
  exit 0
fi
if ! "$cxx" --version 2>/dev/null | grep -qi clang; then
  echo "fuzz.sh: skipped: '$cxx' is not clang (libFuzzer comes with clang; set CXX=clang++)"
  exit 0
fi
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf '#include <cstddef>\n#include <cstdint>\nextern "C" int LLVMFuzzerTestOneInput(const std::uint8_t*, std::size_t) { return 0; }\n' > "$probe/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" > "$probe/log" 2>&1; then
  echo "fuzz.sh: skipped: $cxx cannot build a libFuzzer target (is libFuzzer installed? the compiler said:)"
  sed 's/^/  /' "$probe/log" | head -5
  exit 0
fi

echo "== building the fuzz targets in $build"
if ! CXX="$cxx" cmake -S . -B "$build" -DRR_FUZZ=ON -DRR_BUILD_TESTS=OFF -DRR_BUILD_BENCH=OFF \
     -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.configure.log" 2>&1; then
  cat "$build.configure.log"
  echo "fuzz.sh: the configure step failed"
  exit 1
fi
rm -f "$build.configure.log"
if [ ! -f "$build/fuzz/targets.txt" ]; then
  echo "fuzz.sh: $build/fuzz/targets.txt is missing (fuzz/CMakeLists.txt skipped the targets?)"
  exit 1
fi
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt")
fi
build_targets=()
for t in "${targets[@]}"; do build_targets+=("fuzz_$t"); done
if ! cmake --build "$build" -j "$jobs" --target "${build_targets[@]}"; then
  echo "fuzz.sh: the build failed"
  exit 1
fi

# libFuzzer's settings: a hang of 10 s or 4 GB of memory counts as a fault.
common=(-timeout=10 -rss_limit_mb=4096 -print_final_stats=1)
failed=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  corpus="$root/fuzz/corpus/$t"
  crashes="$root/fuzz/crashes/$t"
  work="$build/corpus/$t"
  found="$build/crashes/$t"
  dict=()
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  mkdir -p "$work" "$found" "$corpus"
  log="$build/fuzz-$t.log"

  echo "== $t: replaying the corpus ($(ls "$corpus" | wc -l) inputs)"
  if ! "$bin" "${common[@]}" -runs=0 "$corpus" > "$log" 2>&1; then
    tail -40 "$log"
    failed+=("$t: the committed corpus (see $log)")
    continue
  fi
  if [ -d "$crashes" ] && [ -n "$(ls -A "$crashes" 2>/dev/null)" ]; then
    echo "== $t: replaying $(ls "$crashes" | wc -l) past crash(es)"
    if ! "$bin" "${common[@]}" "$crashes"/* > "$log" 2>&1; then
      tail -40 "$log"
      failed+=("$t: a past crash in $crashes fails again (see $log)")
      continue
    fi
  fi
  echo "== $t: fuzzing for $seconds s"
  "$bin" "${common[@]}" "${dict[@]}" -max_total_time="$seconds" -artifact_prefix="$found/" \
    "$work" "$corpus" > "$log" 2>&1
  rc=$?
  grep -E '^#[0-9]+.*DONE|stat::number_of_executed_units' "$log" | tail -2
  if [ $rc -ne 0 ]; then
    tail -60 "$log"
    for f in "$found"/*; do
      [ -f "$f" ] || continue
      failed+=("$t: $f")
    done
    [ -n "$(ls -A "$found")" ] || failed+=("$t: the fuzzer stopped with $rc (see $log)")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo
  echo "fuzz.sh: faults found:"
  for f in "${failed[@]}"; do echo "  $f"; done
  echo
  echo "To keep a crash as a test of its own: copy the crash file into"
  echo "fuzz/crashes/<target>/ under a name that says what it is, and commit it:"
  echo "  cp $build/crashes/<target>/crash-... fuzz/crashes/<target>/<what-it-is>"
  echo "  git add fuzz/crashes/<target>/<what-it-is> && git commit fuzz/crashes/<target>/<what-it-is> -m \"...\""
  echo "Every run of this script replays it from then on. Reproduce one alone with"
  echo "  $build/fuzz/fuzz_<target> <crash file>"
  exit 1
fi
echo
echo "fuzz.sh: every target replayed its corpus and past crashes and fuzzed $seconds s without a fault"
echo "A crash found later goes into fuzz/crashes/<target>/ (copy it there and commit it); this script replays it."
