#!/usr/bin/env bash
# Kill test of the saves: the game, headless under the drive protocol, writes
# saved keys, saved records and the ad consent choice while it is killed (SIGKILL) at random
# moments, over and over on one data folder. At every start it must read back
# every write it acknowledged (and nothing it was never asked to write), report
# no damage, and run; at the end the file must pass SQLite's integrity check.
#
#   bash scripts/kill_saves.sh GAME_BINARY [--kills N] [--seed S] [--keep]
#
#   --kills N  kills to survive (default 40, about ten seconds; 1000 or more
#              for the long form)
#   --seed S   seed of the random moments (default: the process id; printed,
#              so a failing run can be repeated)
#   --keep     keep the data folder and the game's error output afterwards
#
# A set_key or set_record is answered once the write is on disk, a consent choice (the
# Mediation's GrantConsent or RevokeConsent, which headless runs can call)
# once its file is renamed into place. One command is in flight at a time, so
# after a kill each key holds its last acknowledged value or the one in flight.
set -uo pipefail

usage() { sed -n '2,/^set /p' "$0" | sed -n 's/^# \{0,1\}//p' >&2; exit 2; }
[[ $# -ge 1 ]] || usage
game=$1
shift
kills=40
seed=$$
keep=0
while [[ $# -gt 0 ]]; do
    case $1 in
        --kills) kills=${2:?}; shift 2 ;;
        --seed) seed=${2:?}; shift 2 ;;
        --keep) keep=1; shift ;;
        *) usage ;;
    esac
done
[[ -x $game ]] || { echo "kill_saves: $game is not an executable" >&2; exit 2; }
[[ $kills =~ ^[0-9]+$ ]] || usage
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
RANDOM=$seed
trap '' PIPE  # a write to a killed game fails instead of ending this script
done_kills=0

work=$(mktemp -d "${TMPDIR:-/tmp}/rr-kill-saves.XXXXXX")
data=$work/data
errors=$work/game-stderr.txt
mkfifo "$work/to-game" "$work/from-game"
# Bash tells of every job that dies of a signal; here that is the test's own
# kill, so this shell's error output goes to a file (shown on failure) and the
# test's own messages to the saved descriptor 5.
exec 5>&2 2>>"$work/shell-stderr.txt"
pid=
finish() {
    [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    exec 3>&- 4<&- 2>/dev/null
    if [[ $keep == 1 ]]; then echo "kill_saves: data kept in $work" >&5; else rm -rf "$work"; fi
}
trap finish EXIT

keys=(Kill_test_0 Kill_test_1 Kill_test_2 Kill_test_3)
declare -A acked=()  # key -> last value acknowledged (or found on disk)
records=(Kill_record_0 Kill_record_1)
declare -A record_acked=()  # record -> last value acknowledged (or found on disk)
record_writes=0
next_value=1
consent_acked=""     # Consented / Denied once a choice was acknowledged
flight_key="" flight_value="" flight_consent="" flight_record="" flight_record_value=""
writes=0 choices=0 early_kills=0

fail() {
    echo "kill_saves: FAILED after $done_kills kills (seed $seed): $*" >&5
    if [[ -s $errors ]]; then
        echo "kill_saves: the game's error output:" >&5
        tail -20 "$errors" >&5
    fi
    if grep -qv ' Killed ' "$work/shell-stderr.txt"; then
        echo "kill_saves: this script's error output:" >&5
        grep -v ' Killed ' "$work/shell-stderr.txt" | tail -20 >&5
    fi
    keep=1
    exit 1
}

start_game() {
    "$game" --headless --drive --data-dir "$data" <"$work/to-game" >"$work/from-game" 2>>"$errors" &
    pid=$!
    exec 3>"$work/to-game" 4<"$work/from-game"
}

# Sends one command; the answer is in $answer. False when the game is gone.
ask() {
    printf '%s\n' "$1" >&3 2>/dev/null || return 1
    IFS= read -r -t 30 answer <&4
}

# Waits for the game and checks that it died of the kill, not of itself.
reap() {
    wait "$pid"
    local status=$?
    pid=
    exec 3>&- 4<&-
    [[ $status == 137 ]] || fail "the game ended with status $status, not by the kill"
}

# A record of value V holds V % 4 samples, each V: what the game answers for it.
record_answer() {
    local v=$1 n=$(($1 % 4)) i samples=""
    for ((i = 0; i < n; i++)); do samples+="${samples:+,}$v.0"; done
    echo "\"samples\":[$samples],\"value\":$v.0"
}
record_request() {
    local v=$1 n=$(($1 % 4)) i samples=""
    for ((i = 0; i < n; i++)); do samples+="${samples:+,}$v"; done
    echo "{\"cmd\":\"set_record\",\"key\":\"$2\",\"value\":$v,\"samples\":[$samples]}"
}

# A start after a kill: everything acknowledged is there, nothing is reported
# damaged, and the game runs frames.
check_start() {
    ask '{"cmd":"keys"}' || fail "the game did not answer at start"
    [[ $answer == *'"ok":true'* ]] || fail "keys: $answer"
    local k stored
    for k in "${keys[@]}"; do
        stored=$(grep -o "\"$k\":-\{0,1\}[0-9]*" <<<"$answer" | cut -d: -f2)
        if [[ -z ${acked[$k]:-} ]]; then
            [[ -z $stored || ($k == "$flight_key" && $stored == "$flight_value") ]] ||
                fail "$k holds '$stored' but was never acknowledged"
        elif [[ $stored != "${acked[$k]}" && ! ($k == "$flight_key" && $stored == "$flight_value") ]]; then
            fail "$k holds '${stored:-nothing}', the last acknowledged write was ${acked[$k]}"
        fi
        [[ -n $stored ]] && acked[$k]=$stored  # the write in flight may have reached the disk
    done
    local r v
    for r in "${records[@]}"; do
        ask "{\"cmd\":\"record\",\"key\":\"$r\"}" || fail "the game did not answer the record $r"
        [[ $answer == *'"ok":true'* ]] || fail "record: $answer"
        if [[ $answer == *'"found":false'* ]]; then
            [[ -z ${record_acked[$r]:-} ]] || fail "$r is gone, the last acknowledged write was ${record_acked[$r]}"
            continue
        fi
        v=$(grep -o '"value":[0-9]*' <<<"$answer" | cut -d: -f2)
        if [[ $v != "${record_acked[$r]:-}" && ! ($r == "$flight_record" && $v == "$flight_record_value") ]]; then
            fail "$r holds '$v', the last acknowledged write was '${record_acked[$r]:-none}'"
        fi
        [[ $answer == *"$(record_answer "$v")"* ]] || fail "$r is not whole: $answer"
        record_acked[$r]=$v
    done
    flight_record="" flight_record_value=""
    ask '{"cmd":"log"}' || fail "the game did not answer the log"
    if grep -qiE 'saved keys:|consent store' <<<"$answer"; then fail "the game reports trouble: $answer"; fi
    local stored_consent=""
    if [[ -e $data/ads-consent.json ]]; then
        stored_consent=$(grep -o '"consent_status":"[A-Za-z]*"' "$data/ads-consent.json" | cut -d'"' -f4)
        [[ -n $stored_consent ]] || fail "ads-consent.json holds: $(head -c 200 "$data/ads-consent.json")"
    fi
    [[ $stored_consent == "$consent_acked" || $stored_consent == "$flight_consent" ]] ||
        fail "the consent file holds '$stored_consent', the last acknowledged choice was '$consent_acked'"
    consent_acked=$stored_consent
    flight_key="" flight_value="" flight_consent=""
    ls "$data" | grep -q damaged && fail "a file was moved aside: $(ls "$data")"
    ask '{"cmd":"step","frames":2}' || fail "the game did not run frames"
    [[ $answer == *'"ok":true'* ]] || fail "step: $answer"
}

# Writes until the kill lands. One write in flight at a time.
write_until_killed() {
    local k v choice
    while :; do
        if ((RANDOM % 4 == 0)); then
            k=${records[RANDOM % ${#records[@]}]}
            v=$next_value
            ((next_value++))
            flight_record=$k flight_record_value=$v
            ask "$(record_request "$v" "$k")" || return 0
            [[ $answer == *'"ok":true'* ]] || fail "set_record: $answer"
            record_acked[$k]=$v
            flight_record="" flight_record_value=""
            ((record_writes++))
        elif ((RANDOM % 8 == 0)); then
            if ((RANDOM % 2)); then choice=Consented; else choice=Denied; fi
            flight_consent=$choice
            local op=GrantConsent
            [[ $choice == Denied ]] && op=RevokeConsent
            ask "{\"cmd\":\"call\",\"ref\":\"Mediation\",\"op\":\"$op\"}" || return 0
            [[ $answer == *'"ok":true'* ]] || fail "$op: $answer"
            consent_acked=$choice
            flight_consent=""
            ((choices++))
        else
            k=${keys[RANDOM % ${#keys[@]}]}
            v=$next_value
            ((next_value++))
            flight_key=$k flight_value=$v
            ask "{\"cmd\":\"set_key\",\"key\":\"$k\",\"value\":$v}" || return 0
            [[ $answer == *'"ok":true'* ]] || fail "set_key: $answer"
            acked[$k]=$v
            flight_key="" flight_value=""
            ((writes++))
        fi
    done
}

started=$SECONDS
echo "kill_saves: $kills kills, seed $seed, data in $data"
while ((done_kills < kills)); do
    start_game
    if ((RANDOM % 10 == 0)); then
        # Killed while starting: opening and reading the file.
        sleep "0.0$((RANDOM % 10))"
        kill -9 "$pid" 2>/dev/null
        reap
        ((early_kills++, done_kills++))
        continue
    fi
    check_start
    (sleep "0.$(printf '%03d' $((RANDOM % 250)))"; kill -9 "$pid" 2>/dev/null) &
    killer=$!
    write_until_killed
    wait "$killer"
    reap
    ((done_kills++))
    ((done_kills % 100 == 0)) && echo "kill_saves: $done_kills kills, $writes writes, $choices consent choices acknowledged"
done

# The last start: everything there, and the whole file checked.
start_game
check_start
ask '{"cmd":"quit"}'
wait "$pid"
status=$?
pid=
exec 3>&- 4<&-
[[ $status == 0 ]] || fail "the game ended with status $status at quit"
integrity="the game's own check at start (PRAGMA quick_check)"
if command -v sqlite3 >/dev/null; then
    verdict=$(sqlite3 "$data/saved-keys.sqlite3" 'PRAGMA integrity_check;' 2>&1)
    [[ $verdict == ok ]] || fail "PRAGMA integrity_check: $verdict"
    integrity+=" and PRAGMA integrity_check (sqlite3)"
fi
echo "kill_saves: passed: $done_kills kills ($early_kills while starting) in $((SECONDS - started)) s;" \
    "$writes key writes, $record_writes record writes and $choices consent choices acknowledged, all there;" \
    "the file passes $integrity"
