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

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
second_pid=""
trap '[ -n "$second_pid" ] && kill "$second_pid" 2>/dev/null; cleanup' EXIT

# Windows named like $2 that belong to process $1.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1; }
wait_window_of() {  # pid, name, seconds: prints the window id
  local deadline=$((SECONDS + $3)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(windows_of "$1" "$2")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_exit() {  # pid, seconds
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# A valid log of about 30 MB (the worked two-disk game again and again): each
# save copies it, so the two saves overlap in time.
log="$work/run/record.txt"
printf '2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n' >"$log"
for _ in $(seq 18); do cat "$log" "$log" >"$work/double" && mv "$work/double" "$log"; done
old_records=$((1 << 18))

# Starts the game in the shared folder, answers "n=1", puts its window at $1 $2.
start_game() {
  # Started directly, so its pid is the one its windows carry; the test's
  # own time limit stops a hang.
  (cd "$work/run" && exec "$pz") >>"$work/pz.log" 2>&1 &
  started_pid=$!
  local box
  box=$(wait_window_of "$started_pid" "$message_title" 30) || return 1
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  started_main=$(wait_window_of "$started_pid" "$main_title" 20) || return 1
  xdotool windowmove --sync "$started_main" "$1" "$2"
}
start_game 0 0 || { fail "the first game did not come up"; cat "$work/pz.log"; exit 1; }
pz_pid=$started_pid first_main=$started_main
start_game 200 200 || { fail "the second game did not come up"; cat "$work/pz.log"; exit 1; }
second_pid=$started_pid second_main=$started_main
pass "two games up in one folder"
sleep 0.8

# The view's offset in its window, found from peg 0's base, a black band at
# view rows 658..662 from x = 18: down a column, then along the band.
xdotool windowraise "$first_main"
sleep 0.5
read -r win_x win_y < <(origin "$first_main")
shot="$work/shot.png"
import -window root "$shot" 2>/dev/null
first_black=$(convert "$shot" -crop "1x1000+$((win_x + 30))+$win_y" +repage txt:- 2>/dev/null |
              awk -F'[,:]' '/#000000/ {print $2; exit}')
base_left=$(convert "$shot" -crop "200x1+$win_x+$((win_y + first_black + 2))" +repage txt:- \
              2>/dev/null | awk -F'[,:]' '/#000000/ {print $1; exit}')
[ -n "$first_black" ] && [ -n "$base_left" ] || { fail "no peg base found on screen"; exit 1; }
view_dx=$((base_left - 18))
view_dy=$((first_black - 658))

# Clicks view pixel (x, y) of window $1, raised first.
click() {
  local wx wy
  read -r wx wy < <(origin "$1")
  xdotool windowraise "$1"
  xdotool mousemove --sync $((wx + view_dx + $2)) $((wy + view_dy + $3)) click 1
  sleep 0.3
}
# Disk 1 stands alone on its peg, at level 1 (y 649); a peg is clicked high up.
move_disk() { click "$1" $((200 * $2 + 100)) 649; click "$1" $((200 * $3 + 100)) 300; }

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
