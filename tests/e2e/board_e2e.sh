#!/usr/bin/env bash
# The board end to end, on its own X server, as a player sees it: the "n=1" box
# dismissed, the first picture on screen, a 2-disk game chosen in the table and
# played by mouse clicks inside the view, the solved message, the record it
# leaves in "record.txt", the table row turning green, and an undo by the right
# button. Pixels are read from screenshots of the whole screen.
# Usage: board_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=board_e2e.sh
e2e_tools=convert
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
shot="$work/shot.png"

# Colour of view pixel (x, y) in the last screenshot, as "r,g,b".
pixel() {
  convert "$shot" -format "%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.r)],%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.g)],%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.b)]" info: 2>/dev/null
}
is_colour() {  # is_colour X Y "r,g,b"
  local got; got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || { echo "  view pixel ($1, $2) is $got, expected $3"; return 1; }
}
# Whether colour "r,g,b" ($5) occurs inside view rectangle ($1, $2, $3 x $4).
has_colour() {
  local hex; hex=$(printf '#%02X%02X%02X' ${5//,/ })
  convert "$shot" -crop "$3x$4+$((view_x + $1))+$((view_y + $2))" +repage -format %c histogram:info:- \
    2>/dev/null | grep -qi "$hex"
}
has_in() { has_colour "$2" "$3" "$4" "$5" "$1" || { echo "  no $1 in view rect $2,$3 $4x$5"; return 1; }; }
# Clicks view pixel (x, y) with button $3 (1 left, 3 right) and lets the view
# repaint.
click() {
  xdotool mousemove --sync $((view_x + $1)) $((view_y + $2)) click "${3:-1}"
  sleep 0.3
}
# One move: pick up the disk at the given level of peg $1, put it on peg $3.
move() {
  click $((200 * $1 + 100)) $((669 - 20 * $2))
  click $((200 * $3 + 100)) 300
}

# --- Start --------------------------------------------------------------------
(cd "$work/run" && exec timeout 180 "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!

box=$(wait_window "$message_title" 20) || { fail "no n=1 message box"; cat "$work/pz.log"; exit 1; }
dismiss "$box" || fail "the n=1 box did not close on Return"
main=$(wait_window "$main_title" 20) || { fail "main window never shown"; exit 1; }
pass "n=1 dismissed, main window up"
sleep 0.8
find_view "$main" || { fail "no peg base found on screen"; exit 1; }
echo "view at screen ($view_x, $view_y)"

# --- The first picture ------------------------------------------------------
check "peg bases are black 5-px bands" is_colour 220 662 "0,0,0"
check "white just below a base" is_colour 220 663 "255,255,255"
check "disk 1's outline in its colour" is_colour 88 649 "170,0,0"
check "disk 1 unmarked: white inside" is_colour 93 649 "255,255,255"
check "title drawn in (85, 170, 255)" has_in "85,170,255" 20 0 700 101
check "row 0 of the table is green" has_in "0,255,0" 840 4 170 19
check "row 2 of the table is red (no record yet)" has_in "255,0,0" 840 44 170 19

# --- A pick-up shows the group highlighted ---------------------------------
xdotool mousemove --sync $((view_x + 100)) $((view_y + 649)) mousedown 1
sleep 0.3
screenshot
check "a held disk is filled with its fill colour" is_colour 93 649 "255,85,85"
xdotool mouseup 1
sleep 0.2
click 100 300  # put it back where it is: nothing moves
click 500 300  # an empty board press: redo, nothing to redo

# --- A 2-disk game by clicks --------------------------------------------------
click 900 54
expect_message "the message after choosing 2 disks"
screenshot
check "disk 2 at the bottom of peg 0" is_colour 86 649 "170,170,0"
check "disk 1 above it" is_colour 88 629 "170,0,0"

move 0 2 2; move 0 1 1; move 2 1 3; move 1 1 2; move 3 1 1; move 2 1 3
screenshot
check "after six moves disk 2 stands on peg 3" is_colour 686 649 "170,170,0"
check "and disk 1 on peg 1" is_colour 288 649 "170,0,0"
move 1 1 3
expect_message "the solved message"
sleep 0.3
screenshot
expected="$work/expected.txt"
printf '2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n' >"$expected"
check "record.txt holds the game, 116 bytes" cmp -s "$expected" "$work/run/record.txt"
check "row 2 of the table turned green" has_in "0,255,0" 840 44 170 19
lacks_red() { ! has_colour 840 44 170 19 "255,0,0"; }
check "and holds no red any more" lacks_red
check "disk 1 now on peg 3" is_colour 688 629 "170,0,0"

# --- Undo by the right button ----------------------------------------------
click 950 400 3
screenshot
check "right click undoes the last move: disk 1 back on peg 1" is_colour 288 649 "170,0,0"
check "its highlight cleared by the release" is_colour 293 649 "255,255,255"

if [ "$failures" -ne 0 ]; then
  cp "$shot" "$build/board_e2e.png" 2>/dev/null && echo "last screenshot: $build/board_e2e.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all board checks passed"
