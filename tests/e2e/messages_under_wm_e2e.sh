#!/usr/bin/env bash
# The game's messages as a player meets them under a real window manager
# (openbox, then metacity): the box is wide enough for its caption in the
# manager's title bar, and the board behind the solved message shows the solved
# position, also after the box was dragged over the board and back.
# Screenshots of each step are left in the build folder as messages_under_wm_*.png.
# Usage: messages_under_wm_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=messages_under_wm_e2e.sh
e2e_tools="convert openbox metacity xprop"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"


main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
shot="$work/shot.png"

client_width() { xwininfo -id "$1" | awk '/^  Width:/ {print $2}'; }
# Colour of view pixel (x, y) in the last screenshot, as "r,g,b".
pixel() {
  local p="p{$((view_x + $1)),$((view_y + $2))}"
  convert "$shot" -format "%[fx:int(255*$p.r)],%[fx:int(255*$p.g)],%[fx:int(255*$p.b)]" info: \
    2>/dev/null
}
is_colour() {  # is_colour X Y "r,g,b"
  local got; got=$(pixel "$1" "$2")
  [ "$got" = "$3" ] || { echo "  view pixel ($1, $2) is $got, expected $3"; return 1; }
}
click() {
  xdotool mousemove --sync $((view_x + $1)) $((view_y + $2)) click 1
  sleep 0.3
}
keep_shot() { cp "$shot" "$build/messages_under_wm_$1.png" 2>/dev/null; }

# The width a title bar needs for the caption in a usual title font (bold,
# 11 points at 96 dpi) beside three buttons of about 24 px.
caption_px=$(convert -font DejaVu-Sans-Bold -pointsize 14.67 label:"4-Viv Azivo Zudov" \
               -format %w info: 2>/dev/null)
[ -n "$caption_px" ] || { echo "cannot measure the caption"; exit 1; }
needed=$((caption_px + 3 * 24))

for wm in openbox metacity; do
  echo "--- under $wm"
  start_wm "$wm" || { fail "$wm: no window manager"; continue; }
  sleep 0.5
  rm -f "$work/run/record.txt"
  (cd "$work/run" && exec timeout 180 "$pz") >"$work/pz.log" 2>&1 &
  pz_pid=$!

  box=$(wait_window "$message_title" 20) || { fail "$wm: no n=1 box"; cat "$work/pz.log"; exit 1; }
  sleep 0.5
  width=$(client_width "$box")
  check "$wm: the box ($width px) holds its caption ($needed px with the buttons)" \
    test "$width" -ge "$needed"
  screenshot; keep_shot "${wm}_n1"
  dismiss "$box" || fail "$wm: the n=1 box did not close"
  main=$(wait_window "$main_title" 20) || { fail "$wm: main window never shown"; exit 1; }
  sleep 0.8
  find_view "$main" || { fail "$wm: no peg base found"; keep_shot "${wm}_fail"; exit 1; }
  echo "view at screen ($view_x, $view_y)"

  # One disk to peg 3 by way of pegs 1 and 2: 3 moves, solved.
  click 100 650; click 300 300
  click 300 650; click 500 300
  click 500 650
  click 700 300
  if box=$(wait_window "$message_title" 10); then
    sleep 0.5
    screenshot; keep_shot "${wm}_solved"
    check "$wm: behind the solved message disk 1 stands on peg 3" is_colour 688 649 "170,0,0"
    check "$wm: marked, as the group just put down" is_colour 693 649 "255,85,85"
    check "$wm: and peg 2 is empty" is_colour 488 649 "255,255,255"
    # Drag the box over the pegs and back: the board comes back as it is now.
    read -r box_x box_y < <(origin "$box")
    xdotool windowmove "$box" $((view_x + 380)) $((view_y + 560)); sleep 0.5
    xdotool windowmove "$box" "$box_x" "$box_y"; sleep 0.5
    screenshot; keep_shot "${wm}_moved"
    check "$wm: after the box moved, disk 1 still shown on peg 3" is_colour 688 649 "170,0,0"
    check "$wm: and peg 2 still empty" is_colour 488 649 "255,255,255"
    dismiss "$box" || fail "$wm: the solved box did not close"
  else
    fail "$wm: no solved message"
  fi

  stop_pz
  stop_wm
done

if [ "$failures" -ne 0 ]; then
  echo "screenshots: $build/messages_under_wm_*.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all checks passed"
