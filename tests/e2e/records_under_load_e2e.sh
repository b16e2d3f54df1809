#!/usr/bin/env bash
# Two games and a loop of `pz-solve --record` save into one log of about
# 104 MB for a minute: every game solved in the windows and every record
# pz-solve says it appended is in the log, which loads to its end; no save
# gave up, and no temporary file is left.
# With a second argument, a library that makes flock fail (ENOLCK), preloaded
# into the games and every pz-solve: the same, under the lock file beside the
# log that the savers fall back on.
# Usage: records_under_load_e2e.sh BUILD_DIR [FLOCK_SHIM]
set -uo pipefail
pz_env=()
[ -n "${2:-}" ] && pz_env=("LD_PRELOAD=$2")

e2e_name=records_under_load_e2e.sh
e2e_tools="convert"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
records="$build/tools/pz-records"
solve="$build/tools/pz-solve"
[ -x "$records" ] || { echo "no program at $records"; exit 1; }
[ -x "$solve" ] || { echo "no program at $solve"; exit 1; }

second_pid="" loop_pid=""
trap '[ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null;
      [ -n "$loop_pid" ] && kill "$loop_pid" 2>/dev/null; cleanup' EXIT

old_records=900000
log="$work/run/record.txt"
make_log "$log" "$old_records"
old_sum=$(md5sum <"$log")

start_game 0 0 || { fail "the first game did not come up"; cat "$work/pz.log"; exit 1; }
pz_pid=$started_pid first_main=$started_main
start_game 200 200 || { fail "the second game did not come up"; cat "$work/pz.log"; exit 1; }
second_pid=$started_pid second_main=$started_main
pass "two games up in one folder"
find_view "$first_main" || { fail "no peg base found on screen"; exit 1; }

# For a minute: every disk count from 3 to 12, again and again. The first
# round appends a record for each (the log holds none for them); later ones
# find nothing to beat. Each run's status and message are kept.
(
  end=$((SECONDS + 60)) round=0
  while [ $SECONDS -lt $end ]; do
    round=$((round + 1))
    for n in $(seq 3 12); do
      env ${pz_env[@]+"${pz_env[@]}"} "$solve" "$n" --record "$log" --quiet >/dev/null \
        2>"$work/solve.err"
      echo "$round $n $? $(tr '\n' ' ' <"$work/solve.err")" >>"$work/solve.log"
    done
  done
) &
loop_pid=$!

# Without flock, the savers take turns under the lock file beside the log:
# it is seen there while pz-solve's saves run.
seen_lock=no
for _ in $(seq 50); do
  [ -e "$log.lock" ] && seen_lock=yes
  sleep 0.1
done
[ ${#pz_env[@]} -gt 0 ] && check "the savers take turns under $log.lock" [ "$seen_lock" = yes ]

# Meanwhile each window wins a one-disk game and dismisses its box.
move_disk "$first_main" 0 2
move_disk "$first_main" 2 3
box=$(wait_window_of "$pz_pid" "$message_title" 10) || fail "no solved box in the first game"
[ -n "${box:-}" ] && { xdotool windowfocus --sync "$box" 2>/dev/null; xdotool key Return; }
sleep 15
move_disk "$second_main" 0 1
move_disk "$second_main" 1 3
box=$(wait_window_of "$second_pid" "$message_title" 10) || fail "no solved box in the second game"
[ -n "${box:-}" ] && { xdotool windowfocus --sync "$box" 2>/dev/null; xdotool key Return; }

wait "$loop_pid"; loop_pid=""
for main in "$first_main" "$second_main"; do
  xdotool windowfocus --sync "$main" key alt+f sleep 0.3 key x
done
wait_exit "$pz_pid" 60 && wait_exit "$second_pid" 60 || fail "a game did not end after File > Exit"
pz_pid="" second_pid=""

runs=$(wc -l <"$work/solve.log")
appended=$(awk '$3 == 0 && /pz-solve: appended a game record/' "$work/solve.log" | wc -l)
not_better=$(awk '$3 == 1' "$work/solve.log" | wc -l)
other=$(awk '$3 != 0 && $3 != 1' "$work/solve.log" | wc -l)
echo "  pz-solve ran $runs times: $appended appended, $not_better had nothing to beat, $other other"
check "every pz-solve run appended or had nothing to beat (none gave up)" [ "$other" -eq 0 ]
check "each disk count from 3 to 12 was appended once" [ "$appended" -eq 10 ]
# The two one-disk games differ in their middle snapshot line; pz-solve's
# records are of 3 disks and more, so each line can come only from its game.
tail -c +$((old_records * 116 + 1)) "$log" >"$work/new"
check "the first game's record is in the log, once" \
  [ "$(LC_ALL=C grep -c -a -x $'. . 1 .\r' "$work/new")" -eq 1 ]
check "the second game's record is in the log, once" \
  [ "$(LC_ALL=C grep -c -a -x $'. 1 . .\r' "$work/new")" -eq 1 ]
check "the log begins with its old content" \
  [ "$(head -c $((old_records * 116)) "$log" | md5sum)" = "$old_sum" ]
check_log_whole "$log" $((old_records + 2 + appended)) \
  "the old records, both games and every appended one"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "--- pz-solve runs"; cat "$work/solve.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all checks under load passed"
