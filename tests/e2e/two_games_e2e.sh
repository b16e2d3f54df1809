#!/usr/bin/env bash
# Two windows of the game in one folder, on one X server: each wins a one-disk
# game that beats the best count, their solved boxes are dismissed at the same
# moment and both programs are closed at once by File > Exit. The log, large
# enough that the two saves overlap, afterwards holds both games and loads to
# its end. Usage: two_games_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=two_games_e2e.sh
e2e_tools=
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
records="$build/tools/pz-records"
[ -x "$records" ] || { echo "no program at $records"; exit 1; }

# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
second_pid=""
trap '[ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null; cleanup' EXIT

# A valid log of about 30 MB (the worked two-disk game again and again): each
# save copies it, so the two saves overlap in time.
log="$work/run/record.txt"
make_log "$log" $((1 << 18))
old_records=$((1 << 18))

start_game 0 0 || { fail "the first game did not come up"; cat "$work/pz.log"; exit 1; }
pz_pid=$started_pid first_main=$started_main
start_game 200 200 || { fail "the second game did not come up"; cat "$work/pz.log"; exit 1; }
second_pid=$started_pid second_main=$started_main
pass "two games up in one folder"
sleep 0.8

find_view "$first_main" || { fail "no peg base found on screen"; exit 1; }

# Two different games of 3 moves each (the best for one disk starts at 8):
# 0 -> 2 -> 3 (2 + 1) and 0 -> 1 -> 3 (1 + 2).
move_disk "$first_main" 0 2
move_disk "$first_main" 2 3
first_box=$(wait_window_of "$pz_pid" "$message_title" 10) || fail "no solved box in the first game"
move_disk "$second_main" 0 1
move_disk "$second_main" 1 3
second_box=$(wait_window_of "$second_pid" "$message_title" 10) || fail "no solved box in the second game"
[ "$failures" -eq 0 ] && pass "both solved boxes up"

# Both answered at the same moment, then both programs closed by File > Exit
# while their saves may still be under way.
xdotool windowfocus --sync "$first_box" key Return windowfocus --sync "$second_box" key Return
sleep 0.2
for main in "$first_main" "$second_main"; do
  xdotool windowfocus --sync "$main" key alt+f sleep 0.3 key x
done
wait_exit "$pz_pid" 60 && wait_exit "$second_pid" 60 || fail "a game did not end after File > Exit"
pz_pid="" second_pid=""

# Each record is 38 bytes; they may have landed in either order.
printf '1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n' >"$work/first"
printf '1\r\n3\r\n1 . . .\r\n. 1 . .\r\n. . . 1\r\n3\r\n\r\n' >"$work/second"
cat "$work/first" "$work/second" >"$work/either"
cat "$work/second" "$work/first" >"$work/or"
tail -c 76 "$log" >"$work/tail"
both_records() { cmp -s "$work/tail" "$work/either" || cmp -s "$work/tail" "$work/or"; }
check "the log ends with both games' records" both_records
check "the log grew by exactly the two records" [ "$(stat -c %s "$log")" -eq $((old_records * 116 + 76)) ]
check_out=$("$records" check "$log" | tail -n 1)
check "the log loads to its end with both games ($check_out)" \
  [ "$check_out" = "result: $((old_records + 2)) game records passed; loading reached the end of the file" ]

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all two-game checks passed"
