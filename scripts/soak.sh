#!/usr/bin/env bash
# A monkey soak of the headless game: random taps on live buttons, the back
# key, the stick, jumps, scene loads, the ads and the consent question, with
# courses raced by the robot player in between, all through the drive
# protocol (scripts/soak.py holds the monkey, its rules and its self-test).
#
# Usage: scripts/soak.sh [--seconds N | --minutes M | --actions N] [--seed S]
#                        [--timeout T] [--transcript FILE] [GAME]
#        scripts/soak.sh --self-test
#   GAME         the executable (default build/bin/ragdoll-rush); a sanitizer
#                build too (e.g. build-asan/bin/ragdoll-rush)
#   --seconds N  how long to play (default 60, for CI); --minutes M the long form
#   --actions N  exactly N actions whatever the time (replays a failed run with its seed)
#   --seed S     the monkey's and the game's seed (default 1): the same seed and
#                actions give the same run
#   --timeout T  seconds to wait for one answer before it counts as a hang (default 120)
#   --transcript FILE   every line sent and answered
#   --self-test  shows that each kind of fault fails the soak (a stand-in game
#                that crashes, hangs, quits early, answers an error, reports to
#                the sanitizers or piles up objects)
#
# It fails (exit 1, saying why, with the last lines exchanged and the replay
# command) on an abnormal exit, a hang, an error answer that is not an expected
# refusal, a sanitizer report on standard error, or objects that pile up (the
# rule is written at the top of scripts/soak.py).
set -euo pipefail
here=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)

if ! command -v python3 > /dev/null 2>&1; then
  echo "soak.sh: python3 is needed" >&2
  exit 2
fi
args=()
game=""
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) sed -n '2,27p' "$0"; exit 0 ;;
    --self-test) exec python3 "$root/scripts/soak.py" --self-test ;;
    --seconds|--minutes|--actions|--seed|--timeout|--transcript|--course-every)
      [ $# -ge 2 ] || { echo "soak.sh: $1 needs a value" >&2; exit 2; }
      args+=("$1" "$2"); shift 2 ;;
    -*) echo "soak.sh: unknown option $1" >&2; exit 2 ;;
    *) game="$1"; shift ;;
  esac
done
# GAME is named from the caller's folder, the default from the checkout.
if [ -z "$game" ]; then
  game="$root/build/bin/ragdoll-rush"
elif [ "${game#/}" = "$game" ]; then
  game="$here/$game"
fi
if [ ! -x "$game" ]; then
  echo "soak.sh: $game is not an executable (build the game first, or name it)" >&2
  exit 2
fi

# The sanitizers' settings of scripts/sanitize.sh, unless the caller has its
# own: every report is kept and fails the soak; the system libraries' leaks
# are suppressed by name (config/lsan.supp). A build without sanitizers
# ignores them.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$root/config/lsan.supp:print_suppressions=0}"
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
exec python3 "$root/scripts/soak.py" ${args[@]+"${args[@]}"} "$game"
