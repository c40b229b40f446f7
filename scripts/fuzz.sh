#!/usr/bin/env bash
# Builds the fuzz targets (fuzz/) with clang and libFuzzer, then for each:
#   1. replays its committed corpus (fuzz/corpus/<target>/),
#   2. replays every crash it once found (fuzz/crashes/<target>/),
#   3. fuzzes it for a bounded time, new inputs going to <build>/corpus/<target>/.
#
# Usage: scripts/fuzz.sh [--seconds N | --hours N | --long] [--parallel N] [--keep-going]
#                        [--build DIR] [--jobs N] [TARGET...]
#   --seconds N   fuzzing time per target (default 60, for CI); stops a target at its first fault
#   --hours N     fuzzing time per target in hours (a whole number, or one like 0.5), for long
#                 runs; implies --keep-going
#   --long        --hours 4 (a run to leave overnight)
#   --parallel N  fuzz up to N targets at the same time (default 1); with taskset, e.g.
#                 taskset -c 2-5 scripts/fuzz.sh --hours 1 --parallel 4
#   --keep-going  a fault does not end the target's run: libFuzzer's fork mode runs on past
#                 crashes, hangs and memory blow-ups, and every one found is counted and kept
#   --build DIR   the build folder (default build-fuzz)
#   --jobs N      build jobs (default 3)
#   TARGET...     only these targets (default: every one fuzz/CMakeLists.txt lists)
# With no clang or no libFuzzer it prints why and exits 0 (skipped).
# At the end each target's executions, executions per second and faults are listed.
# Exit 1 when a replay or a fuzzing run fails; the crash files are named.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
build=build-fuzz
jobs=3
parallel=1
keep_going=0
targets=()
hours_to_seconds() {
  case "$1" in
    ''|.*|*.|*[!0-9.]*|*.*.*) return 1 ;;
  esac
  awk -v h="$1" 'BEGIN { s = int(h * 3600 + 0.5); if (s < 1) exit 1; print s }'
}
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="${2-}"; shift 2 || shift ;;
    --hours)
      if ! seconds=$(hours_to_seconds "${2-}"); then
        echo "fuzz.sh: --hours takes a number of hours (2, or 0.5)" >&2; exit 2
      fi
      keep_going=1; shift 2 ;;
    --long) seconds=14400; keep_going=1; shift ;;
    --parallel) parallel="${2-}"; shift 2 || shift ;;
    --keep-going) keep_going=1; shift ;;
    --build) build="${2-}"; shift 2 || shift ;;
    --jobs) jobs="${2-}"; shift 2 || shift ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds takes a whole number" >&2; exit 2 ;; esac
case "$parallel" in ''|0|*[!0-9]*) echo "fuzz.sh: --parallel takes a whole number from 1" >&2; exit 2 ;; esac

cxx=${CXX:-clang++}
if ! command -v "$cxx" > /dev/null 2>&1; then
  echo "fuzz.sh: skipped: no clang ('$cxx' not found; install clang or set CXX)"
  exit 0
fi
if ! "$cxx" --version 2>/dev/null | grep -qi clang; then
  echo "fuzz.sh: skipped: '$cxx' is not clang (libFuzzer comes with clang; set CXX=clang++)"
  exit 0
fi
# The targets' scratch folders go in one folder of this run's own (in memory
# where there is /dev/shm), removed at the end: a target that crashes cannot
# remove its own.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  scratch=$(mktemp -d /dev/shm/rr-fuzz-run.XXXXXX)
else
  scratch=$(mktemp -d)
fi
probe="$scratch/probe"
mkdir -p "$probe"
trap 'rm -rf "$scratch"' EXIT
export TMPDIR="$scratch"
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
fuzzable=()
for t in "${targets[@]}"; do
  bin="$build/fuzz/fuzz_$t"
  corpus="$root/fuzz/corpus/$t"
  crashes="$root/fuzz/crashes/$t"
  log="$build/fuzz-$t.log"
  mkdir -p "$corpus"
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
  fuzzable+=("$t")
done

# One target's fuzzing run; its exit code goes to <build>/fuzz-<target>.rc.
fuzz_one() {
  local t=$1
  local bin="$build/fuzz/fuzz_$t" corpus="$root/fuzz/corpus/$t" work="$build/corpus/$t"
  local found="$build/crashes/$t" log="$build/fuzz-$t.log"
  local dict=() mode=()
  # Fast inputs are mutated more often than slow ones (up to 30 times): a
  # target whose inputs differ a hundredfold in cost (a scene file that
  # includes the whole game against one that includes nothing) runs several
  # times as many inputs, and covers more, in the same time.
  local schedule=(-entropic_scale_per_exec_time=1)
  [ -f "$root/fuzz/$t.dict" ] && dict=(-dict="$root/fuzz/$t.dict")
  [ "$keep_going" = 1 ] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  mkdir -p "$work" "$found"
  "$bin" "${common[@]}" "${schedule[@]}" "${mode[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -artifact_prefix="$found/" "$work" "$corpus" > "$log" 2>&1
  echo $? > "$build/fuzz-$t.rc"
}

how="stopping at the first fault"
[ "$keep_going" = 1 ] && how="running on past faults"
echo "== fuzzing ${#fuzzable[@]} target(s) for $seconds s each, $parallel at a time, $how"
running=0
for t in "${fuzzable[@]}"; do
  rm -f "$build/fuzz-$t.rc"
  # Only the faults this run finds are counted: the files of an earlier run stay, uncounted.
  mkdir -p "$build/crashes/$t"
  touch "$build/fuzz-$t.start"
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  echo "== $t: fuzzing"
  fuzz_one "$t" &
  running=$((running + 1))
done
wait

# What each run did: executions, their rate, and the faults it kept.
printf '\n%-12s %14s %10s %8s\n' target executions exec/s faults
for t in "${fuzzable[@]}"; do
  log="$build/fuzz-$t.log"
  found="$build/crashes/$t"
  rc=$(cat "$build/fuzz-$t.rc" 2>/dev/null || echo 1)
  if [ "$keep_going" = 1 ]; then
    # Fork mode's status lines: "#N: cov: ... exec/s E oom/timeout/crash: a/b/c ...".
    line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1)
    runs=$(sed -n 's/^#\([0-9]*\):.*/\1/p' <<< "$line")
    rate=$(sed -n 's/.* exec\/s \([0-9]*\).*/\1/p' <<< "$line")
  else
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  fi
  mapfile -t new < <(find "$found" -maxdepth 1 -type f -newer "$build/fuzz-$t.start" 2>/dev/null | sort)
  faults=${#new[@]}
  printf '%-12s %14s %10s %8s\n' "$t" "${runs:-?}" "${rate:-?}" "$faults"
  if [ "$rc" -ne 0 ] || [ "$faults" -gt 0 ]; then
    [ "$keep_going" = 1 ] || tail -60 "$log"
    for f in "${new[@]}"; do failed+=("$t: $f"); done
    [ "$faults" -gt 0 ] || failed+=("$t: the fuzzer stopped with $rc (see $log)")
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
