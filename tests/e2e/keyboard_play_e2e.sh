#!/usr/bin/env bash
# Play from the keyboard end to end, under a window manager: the best known
# 3-disk game (pz-solve --best-known --jumps) won once by clicks and once by
# the keys 1 to 4 alone (xdotool key; only the choice of 3 disks is a click)
# leaves the same record.txt bytes, which pz-records reads to its end; and
# `pz --solution 3` stepped by End, Left, Home and Right shows its positions
# with no disk drawn filled, as a held group would be.
# Usage: keyboard_play_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=keyboard_play_e2e.sh
e2e_tools="convert openbox xprop"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
solve="$build/tools/pz-solve"
records="$build/tools/pz-records"
for program in "$solve" "$records"; do
  [ -x "$program" ] || { echo "no program at $program"; exit 1; }
done
shot="$work/shot.png"

start_wm openbox || { fail "no window manager"; exit 1; }

"$solve" 3 --best-known --jumps >"$work/moves.txt" || { fail "pz-solve 3 failed"; exit 1; }
grep -E '^[0-9]+ [0-3] [0-3] [0-9]+$' "$work/moves.txt" >"$work/steps.txt"
total=$(tail -n 1 "$work/steps.txt" | cut -d' ' -f4)
echo "the game: $(wc -l <"$work/steps.txt") moves, $total in all"

key() { xdotool windowactivate --sync "$main" 2>/dev/null; xdotool key "$1"; sleep 0.15; }

# play BY: starts the game in a fresh folder, chooses 3 disks by a click on
# the table, plays every move by clicks or by keys, answers the solved
# message with Return and ends the game; leaves its record.txt in $work/$1.txt.
play() {
  local by=$1 d from to e level group i
  local -a pegs=(0 0 0 0)
  rm -f "$work/run/record.txt"
  start_game 0 0 || { fail "$by: the game did not come up"; cat "$work/pz.log"; return 1; }
  pz_pid=$started_pid main=$started_main
  find_view "$main" || { fail "$by: no peg base found on screen"; return 1; }
  click "$main" 900 74  # row 3 of the table
  expect_message "$by: the message for 3 disks"
  while read -r d from to _; do
    # The disk's level on its peg (one above every larger disk there) and
    # its group (it and every smaller disk there).
    level=0 group=0
    for ((e = 1; e <= 3; e++)); do
      [ "${pegs[e]}" = "$from" ] || continue
      ((e >= d)) && level=$((level + 1))
      ((e <= d)) && group=$((group + 1))
    done
    if [ "$by" = clicks ]; then
      click "$main" $((200 * from + 100)) $((669 - 20 * level))
      click "$main" $((200 * to + 100)) 300
    else
      for ((i = 0; i < group; i++)); do key $((from + 1)); done
      key $((to + 1))
    fi
    for ((e = 1; e <= d; e++)); do [ "${pegs[e]}" = "$from" ] && pegs[e]=$to; done
  done <"$work/steps.txt"
  # The solved message, answered from the keyboard in both games.
  expect_message "$by: the solved message"
  stop_pz
  cp "$work/run/record.txt" "$work/$by.txt" 2>/dev/null || fail "$by: no record.txt written"
}

play clicks
play keys
check "the game won by keys left the same record.txt bytes as by clicks" \
  cmp "$work/keys.txt" "$work/clicks.txt"
check_out=$("$records" check "$work/keys.txt" | tail -n 1)
check "and that record loads to the end" \
  [ "$check_out" = "result: 1 game record passed; loading reached the end of the file" ]
check "its total is the game's $total moves" \
  [ "$(tail -n 2 "$work/keys.txt" | head -n 1 | tr -d '\r')" = "$total" ]

# --- pz --solution 3 stepped by keys: positions, nothing filled ---------------
# The fill colours of disks 1, 2 and 3, which only a marked disk shows on the
# board (the table's red rows are right of x = 800, out of the crop).
no_fill_on_board() {
  local wx wy colours
  read -r wx wy < <(origin "$main")
  screenshot
  colours=$(convert "$shot" -crop "800x690+$((wx + view_dx))+$((wy + view_dy))" +repage \
              -unique-colors txt:- 2>/dev/null)
  ! grep -qiE '#(FF5555|FFFF55|55FF55)' <<<"$colours"
}
held_on_board() { ! no_fill_on_board; }
rm -f "$work/run/record.txt"
(cd "$work/run" && exec "$pz" --solution 3) >"$work/pz.log" 2>&1 &
pz_pid=$!
box=$(wait_window_of "$pz_pid" "$message_title" 20) || { fail "no first message"; exit 1; }
dismiss "$box" || fail "the first message did not close"
main=$(wait_window_of "$pz_pid" "$main_title" 20) || { fail "main window never shown"; exit 1; }
sleep 0.5
find_view "$main" || { fail "no peg base found on screen"; exit 1; }
for k in End Left Home Right Right End; do
  key "$k"
  sleep 0.3
  check "--solution 3, $k: no disk drawn as held" no_fill_on_board
done
# A group picked up by its key is drawn filled: the check sees a held group.
key Home
key 1
sleep 0.3
check "a group picked up by 1 is drawn filled" held_on_board
stop_pz

if [ "$failures" -ne 0 ]; then
  cp "$shot" "$build/keyboard_play_e2e.png" 2>/dev/null && echo "last screenshot: $build/keyboard_play_e2e.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all keyboard checks passed"
