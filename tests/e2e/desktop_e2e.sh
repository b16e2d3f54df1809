#!/usr/bin/env bash
# The whole board on a desktop: under real window managers (openbox and
# metacity), each with Qt's default fonts and with a 14-point desktop font
# given the way a GNOME desktop gives it (Qt's GTK platform theme reading
# gtk-font-name from the GTK settings file), after start-up and with the
# toolbar dragged to the left and to the bottom edge. Each time the screenshot
# must show the whole picture inside the window with nothing drawn over it:
# the four peg bases at full thickness, the table row for 32 disks, the title,
# and no grey in the view's rows (the board never draws grey). The outer size
# is 1024 x 768 unless that leaves the view less than the picture; then the
# window is larger by exactly what the view lacked. Also: Qt's own print
# preview window has its Chinese title. Prints the view and outer sizes seen.
# Usage: desktop_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=desktop_e2e.sh
e2e_tools="convert xprop openbox metacity"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
board_w=1021  # the picture's extent in view pixels: x 0..1020, y 0..690
board_h=691
shot="$work/shot.png"

rgb_at() {  # colour of screen pixel ($1, $2) in the last screenshot as "r,g,b"
  local p="p{$1,$2}"
  convert "$shot" -format "%[fx:int(255*$p.r)],%[fx:int(255*$p.g)],%[fx:int(255*$p.b)]" info: \
    2>/dev/null
}
is_colour() {  # is_colour X Y "r,g,b", view pixels
  local got; got=$(rgb_at $((view_x + $1)) $((view_y + $2)))
  [ "$got" = "$3" ] || { echo "  view pixel ($1, $2) is $got, expected $3"; return 1; }
}
colours_in() {  # "r g b count" for each colour of view rectangle ($1, $2, $3 x $4)
  convert "$shot" -crop "$3x$4+$((view_x + $1))+$((view_y + $2))" +repage \
    -format %c histogram:info:- 2>/dev/null |
    awk '{gsub(/[(),:]/, " "); print $2, $3, $4, $1}'
}
has_in() {  # has_in "r,g,b" X Y W H
  local want=${1//,/ }
  colours_in "$2" "$3" "$4" "$5" | grep -q "^$want " ||
    { echo "  no $1 in view rect $2,$3 ${4}x$5"; return 1; }
}
no_grey() {  # nothing grey in the picture's rows: something would cover the view
  local grey
  grey=$(colours_in 0 0 $board_w $board_h |
         awk '$1 == $2 && $2 == $3 && $1 > 0 && $1 < 255 {n += $4} END {print n + 0}')
  [ "$grey" -eq 0 ] || { echo "  $grey grey pixels in the view's rows"; return 1; }
}
column_colours() {  # the colours down screen column $1 from y $2 for $3 rows, one a line
  convert "$shot" -crop "1x$3+$1+$2" +repage txt:- 2>/dev/null | awk 'NR > 1 {print $3}'
}
row_colours() {  # the colours along screen row $2 from x $1 for $3 columns
  convert "$shot" -crop "$3x1+$1+$2" +repage txt:- 2>/dev/null | awk 'NR > 1 {print $3}'
}

# Finds the view on the screen (find_view, in a fresh screenshot), then
# measures how far the view's white reaches below and to the right of the
# picture.
locate_view() {
  find_view "$main" || { echo "  no peg base in the window"; return 1; }
  # Below the picture and right of the table the view is white to its edge.
  view_h=$(column_colours $((view_x + 1010)) $((view_y + 664)) $((win_y + win_h - view_y - 664)) |
    awk '$1 != "#FFFFFF" {print NR - 1 + 664; found = 1; exit} END {if (!found) print NR + 664}')
  view_w=$(row_colours $((view_x + 1000)) $((view_y + 680)) $((win_x + win_w - view_x - 1000)) |
    awk '$1 != "#FFFFFF" {print NR - 1 + 1000; found = 1; exit} END {if (!found) print NR + 1000}')
}

inside_window() {
  [ "$view_x" -ge "$win_x" ] && [ "$view_y" -ge "$win_y" ] &&
    [ $((view_x + board_w)) -le $((win_x + win_w)) ] &&
    [ $((view_y + board_h)) -le $((win_y + win_h)) ] ||
    { echo "  view at $view_x,$view_y leaves the client area" \
           "$win_x,$win_y ${win_w}x$win_h"; return 1; }
}
fits_exactly() {  # 1024 x 768 where that leaves room, else the board exactly
  local ok=0
  if [ "$outer_w" -eq 1024 ]; then [ "$view_w" -ge $board_w ] || ok=1
  else [ "$outer_w" -gt 1024 ] && [ "$view_w" -eq $board_w ] || ok=1; fi
  if [ "$outer_h" -eq 768 ]; then [ "$view_h" -ge $board_h ] || ok=1
  else [ "$outer_h" -gt 768 ] && [ "$view_h" -eq $board_h ] || ok=1; fi
  [ $ok -eq 0 ] || echo "  outer ${outer_w}x$outer_h with a view of ${view_w}x$view_h"
  return $ok
}

# All checks on the current screen; $1 names the case.
check_board() {
  local what=$1
  sleep 1.2  # the window settles once the frame is known
  measure_window
  local located=0
  locate_view || located=1
  cp "$shot" "$build/desktop_e2e-${what// /-}.png" 2>/dev/null
  [ $located -eq 0 ] || { fail "$what: the board is not on screen"; return 1; }
  echo "  $what: view ${view_w}x$view_h at client offset $((view_x - win_x)),$((view_y - win_y));" \
       "outer ${outer_w}x$outer_h at $frame_x,$frame_y"
  local q bases=0
  for q in 0 1 2 3; do
    for x in $((200 * q + 20)) $((200 * q + 60)) $((200 * q + 140)) $((200 * q + 180)); do
      for y in 658 659 660 661 662; do is_colour "$x" "$y" "0,0,0" >/dev/null || bases=1; done
    done
    is_colour $((200 * q + 150)) 657 "255,255,255" || bases=1
    is_colour $((200 * q + 150)) 663 "255,255,255" || bases=1
  done
  check "$what: four peg bases at full thickness" test $bases -eq 0
  check "$what: the table row for 32 disks" has_in "255,0,0" 840 644 170 19
  check "$what: the title" has_in "85,170,255" 20 0 700 101
  check "$what: nothing covers the view" no_grey
  check "$what: the picture lies inside the window" inside_window
  check "$what: outer size 1024 x 768 or larger by what the view lacked" fits_exactly
  check "$what: frame at the top left" test "$frame_x,$frame_y" = "0,0"
}

# Drags the toolbar by its gripper at screen ($1, $2) to ($3, $4).
drag() {
  xdotool mousemove --sync "$1" "$2" mousedown 1
  sleep 0.2
  local i
  for i in 1 2 3 4 5 6 7 8 9 10; do
    xdotool mousemove --sync $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    sleep 0.05
  done
  sleep 0.3
  xdotool mouseup 1
  sleep 0.5
}


# One desktop: $1 the window manager, $2 "default" or "14pt".
desktop() {
  local wm=$1 font=$2 name="$1 $2"
  local config="$work/config-$wm-$font"
  mkdir -p "$config/gtk-3.0"
  export XDG_CONFIG_HOME=$config
  if [ "$font" = 14pt ]; then
    printf '[Settings]\ngtk-font-name=Sans 14\n' >"$config/gtk-3.0/settings.ini"
    export QT_QPA_PLATFORMTHEME=gtk3
  else
    unset QT_QPA_PLATFORMTHEME
  fi
  start_wm "$wm" || { fail "$name: no window manager"; return; }
  rm -f "$work/run/record.txt"
  (cd "$work/run" && exec timeout 120 "$pz") >>"$work/pz.log" 2>&1 &
  pz_pid=$!
  local box
  if box=$(wait_window "$message_title" 20); then dismiss "$box"; fi
  if ! main=$(wait_window "$main_title" 20); then
    fail "$name: main window never shown"; stop_pz; stop_wm; return
  fi
  check_board "$name start"

  # The toolbar's gripper sits at its leading end, just above the view.
  measure_window
  local ox=$((view_x - win_x)) oy=$((view_y - win_y))
  drag $((win_x + 4)) $((view_y - 10)) $((win_x + 10)) $((win_y + win_h / 2))
  check_board "$name toolbar left"
  check "$name: the toolbar moved to the left" test $((view_x - win_x)) -gt $((ox + 15))

  # Now the gripper is the top end of the upright toolbar left of the view.
  drag $((win_x + (view_x - win_x) / 2)) $((view_y + 4)) $((win_x + 500)) \
       $((view_y + view_h - 6))
  check_board "$name toolbar bottom"
  check "$name: the toolbar moved to the bottom" \
    test $((view_x - win_x)) -le 2 -a $((view_y - win_y)) -lt $oy

  if [ "$wm $font" = "openbox 14pt" ]; then
    # Qt's own window in the program's language: File > Print Preview.
    xdotool windowactivate --sync "$main" 2>/dev/null
    xdotool key --delay 100 alt+f v
    if preview=$(wait_window '^打印预览$' 10); then
      pass "$name: the print preview window is titled 打印预览"
      xdotool windowactivate --sync "$preview" 2>/dev/null
      xdotool key Escape
      wait_gone '^打印预览$' 5
    else
      fail "$name: no print preview window titled 打印预览"
    fi
  fi
  stop_pz
  stop_wm
}

desktop openbox default
desktop openbox 14pt
desktop metacity default
desktop metacity 14pt

if [ "$failures" -ne 0 ]; then
  echo "screenshots: $build/desktop_e2e-*.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all desktop checks passed"
