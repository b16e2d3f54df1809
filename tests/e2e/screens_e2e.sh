#!/usr/bin/env bash
# The whole board on the screens players have, under openbox and metacity:
# 1366 x 768 with a 32-px panel (tint2) at the top, 1280 x 720, 1024 x 600,
# 800 x 600, 1920 x 1080 at Qt scale factors 1.5 and 2, and, where the whole
# window fits, 2560 x 1440 at factor 1.5, 3840 x 2160 at factor 2 and
# 1920 x 1080 at factor 1; and 1280 x 800,
# where a panel that comes while the game runs makes the window shrink to
# leave it room and grow back once it has gone.
# On each, from a screenshot: the outer window lies inside the area the panels
# leave, the whole picture lies inside the window, the picture is today's
# start picture (pixel for pixel where it fits, scaled down as a whole where it
# does not: all four peg bases, the row for 32 disks and the title among it),
# and a one-disk game won by clicks where the disk and the pegs are drawn
# leaves the 47-byte record and turns the row for one disk green.
# Prints, for each screen, the scale the game chose and the window's outer size.
# Usage: screens_e2e.sh BUILD_DIR          (every screen, each on its own server)
#        screens_e2e.sh BUILD_DIR WM SCREEN  (one: SCREEN is WxH, WxH@FACTOR, WxH+panel
#                                             or WxH+late-panel)
set -uo pipefail

if [ $# -lt 3 ]; then
  build=${1:?usage: screens_e2e.sh BUILD_DIR}
  failed=0
  for wm in openbox metacity; do
    for screen in 1366x768+panel 1280x720 1024x600 800x600 1920x1080@1.5 1920x1080@2 \
                  2560x1440@1.5 3840x2160@2 1920x1080 1280x800+late-panel; do
      echo "--- $wm $screen"
      bash "$0" "$build" "$wm" "$screen" || failed=$((failed + 1))
    done
  done
  [ "$failed" -eq 0 ] || { echo "$failed screen(s) failed"; exit 1; }
  echo "all screens passed"
  exit 0
fi

wm=$2 screen=$3
size=${screen%%[+@]*}
factor=1
[[ $screen == *@* ]] && factor=${screen#*@}
panel=0 late_panel=0
[[ $screen == *+panel ]] && panel=32
[[ $screen == *+late-panel ]] && late_panel=32
name="$wm $screen"

e2e_name=screens_e2e.sh
e2e_tools="convert compare openbox metacity xprop tint2"
e2e_screen="${size}x24"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh" "$1"

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
shot="$work/shot.png"
# The start picture 1:1 as the game has always drawn it, at the screen's
# pixel ratio: 1021 x 691 at factor 1, 1532 x 1037 at 1.5, 2042 x 1382 at 2.
golden="$(dirname "$0")/../fixtures/board/start.png"
[ "$factor" != 1 ] && golden="$(dirname "$0")/../fixtures/board/start@$factor.png"
tag="screens_e2e-$wm-$screen"
panel_pid=""
trap '[ -n "$panel_pid" ] && kill "$panel_pid" 2>/dev/null; cleanup' EXIT

# The area the panels leave, from the window manager: $wa_x $wa_y $wa_w $wa_h.
read_workarea() {
  IFS=', ' read -r wa_x wa_y wa_w wa_h _ < <(xprop -root _NET_WORKAREA 2>/dev/null |
    sed -n 's/.*= //p')
}

# Starts a panel of $1 px at the top of the screen and waits until the window
# manager has taken it off the work area.
start_panel() {
  mkdir -p "$work/tint2"
  cat >"$work/tint2/tint2rc" <<EOF
panel_items = T
panel_size = 100% $1
panel_position = top center horizontal
panel_layer = top
strut_policy = follow_size
autohide = 0
EOF
  tint2 -c "$work/tint2/tint2rc" >"$work/tint2.log" 2>&1 &
  panel_pid=$!
  for _ in $(seq 100); do
    read_workarea
    [ "${wa_y:-0}" -ge "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
stop_panel() {
  kill "$panel_pid" 2>/dev/null; wait "$panel_pid" 2>/dev/null; panel_pid=""
  for _ in $(seq 100); do
    read_workarea
    [ "${wa_y:-1}" -eq 0 ] && return 0
    sleep 0.1
  done
  return 1
}

# --- The desktop ---------------------------------------------------------------
start_wm "$wm" || { fail "$name: no window manager"; exit 1; }
if [ "$panel" -gt 0 ]; then
  start_panel "$panel" || fail "$name: the panel took no room"
fi
for _ in $(seq 100); do
  read_workarea
  [ -n "${wa_h:-}" ] && break
  sleep 0.1
done
[ -n "${wa_h:-}" ] || { fail "$name: the window manager publishes no work area"; exit 1; }

# --- The game ----------------------------------------------------------------
env_args=(QT_LOGGING_RULES="pz.view.debug=true")
[ "$factor" != 1 ] && env_args+=(QT_SCALE_FACTOR="$factor")
(cd "$work/run" && exec env "${env_args[@]}" timeout 120 "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!
box=$(wait_window "$message_title" 30) || { fail "$name: no n=1 box"; cat "$work/pz.log"; exit 1; }
dismiss "$box" || fail "$name: the n=1 box did not close"
main=$(wait_window "$main_title" 20) || { fail "$name: main window never shown"; exit 1; }
sleep 2.5  # the window settles once the frame and the panel are known

within() {  # within WHAT X Y W H OX OY OW OH: rectangle inside the other
  local what=$1 x=$2 y=$3 w=$4 h=$5 ox=$6 oy=$7 ow=$8 oh=$9
  [ "$x" -ge "$ox" ] && [ "$y" -ge "$oy" ] && [ $((x + w)) -le $((ox + ow)) ] &&
    [ $((y + h)) -le $((oy + oh)) ] ||
    { echo "  $what ${w}x$h at $x,$y is not inside ${ow}x$oh at $ox,$oy"; return 1; }
}
# Screen pixel that shows the centre of picture pixel (x, y).
sx() { awk -v p="$1" -v s="$scale" -v o="$pic_x" 'BEGIN {print o + int((p + 0.5) * s)}'; }
sy() { awk -v p="$1" -v s="$scale" -v o="$pic_y" 'BEGIN {print o + int((p + 0.5) * s)}'; }
gray_at() {  # 0..255 brightness of screen pixel ($1, $2)
  convert "$shot" -format "%[fx:int(255*p{$1,$2}.intensity)]" info: 2>/dev/null
}
# How many pixels of picture rectangle ($1, $2, $3 x $4) are near colour
# "r g b" ($5): each component within 60.
count_near() {
  local x0 y0 x1 y1
  x0=$(sx "$1"); y0=$(sy "$2"); x1=$(sx $(($1 + $3))); y1=$(sy $(($2 + $4)))
  convert "$shot" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage txt:- 2>/dev/null |
    awk -v want="$5" 'BEGIN {split(want, c, " ")}
      NR > 1 {gsub(/[()]/, "", $2); split($2, p, ",")
              if ((p[1]-c[1])^2 < 3600 && (p[2]-c[2])^2 < 3600 && (p[3]-c[3])^2 < 3600) n++}
      END {print n + 0}'
}
has_near() { [ "$(count_near "$@")" -gt 0 ] || { echo "  no $5 near picture rect $1,$2 $3x$4"; return 1; }; }
lacks_near() { [ "$(count_near "$@")" -eq 0 ] || { echo "  $5 in picture rect $1,$2 $3x$4"; return 1; }; }

# The picture itself: the start picture to the pixel where it fits, else the
# same picture shrunk. ImageMagick's bilinear shrink of the reference comes
# within about 0.01 RMSE of the game's; a shifted or a wrong picture lies
# far beyond 0.02.
same_picture() {
  local diff
  if [ "$(identify -format %wx%h "$golden")" = "${pic_w}x$pic_h" ]; then
    diff=$(compare -metric AE "$golden" "$work/picture.png" null: 2>&1)
    [ "$diff" = 0 ] || { echo "  $diff pixels differ from the start picture"; return 1; }
  else
    convert "$golden" -filter Triangle -resize "${pic_w}x$pic_h!" "$work/reference.png"
    diff=$(compare -metric RMSE "$work/reference.png" "$work/picture.png" null: 2>&1 |
           sed -n 's/.*(\(.*\))/\1/p')
    echo "  RMSE against the start picture shrunk: ${diff:-none}"
    [ -n "$diff" ] && awk -v d="$diff" 'BEGIN {exit !(d < 0.02)}'
  fi
}
# Nothing lies over it: the white ring around everything the picture draws
# (x < 18, y < 5, x > 980, y > 662) is white to the last screen pixel: a bar
# over the picture would lie across it.
white_rect() {  # picture rect X0 Y0 X1 Y1 (inclusive), inset by a pixel
  local x0 y0 x1 y1
  x0=$(($(sx "$1") + 1)); y0=$(($(sy "$2") + 1)); x1=$(($(sx "$3") - 1)); y1=$(($(sy "$4") - 1))
  [ "$x1" -ge "$x0" ] && [ "$y1" -ge "$y0" ] || return 0
  convert "$shot" -crop "$((x1 - x0 + 1))x$((y1 - y0 + 1))+$x0+$y0" +repage \
    -format %c histogram:info:- 2>/dev/null | grep -v -q -i '#FFFFFF' &&
    { echo "  not all white: picture rect $1,$2 .. $3,$4"; return 1; }
  return 0
}
uncovered() {
  white_rect 0 0 17 690 && white_rect 0 0 1020 4 && white_rect 981 0 1020 690 &&
    white_rect 0 663 1020 690
}
# Where the picture is, as the view placed it: its size and its offset in the
# window's client area, in screen pixels, and the screen pixels per picture
# pixel. The screenshot then has to show the picture exactly there.
placement() {
  sed -n 's/.*picture \([0-9]*\)x\([0-9]*\) at \([0-9]*\),\([0-9]*\) in the window, \([0-9.]*\) device.*/\1 \2 \3 \4 \5/p' \
    "$work/pz.log" | tail -n 1
}
# Every check of the start picture, on a new screenshot; $1 names the moment.
check_start_picture() {
  local when="$name$1"
  read -r pic_w pic_h pic_dx pic_dy scale < <(placement)
  [ -n "${scale:-}" ] || { fail "$when: the view never said where it drew"; return 1; }
  measure_window
  pic_x=$((win_x + pic_dx)); pic_y=$((win_y + pic_dy))
  screenshot
  cp "$shot" "$build/$tag${1// /-}.png" 2>/dev/null
  grep 'pz.view' "$work/pz.log" | tail -n 1
  echo "  $when: scale $scale, picture ${pic_w}x$pic_h at $pic_x,$pic_y;" \
       "outer ${outer_w}x$outer_h at $frame_x,$frame_y; work area ${wa_w}x$wa_h at $wa_x,$wa_y"
  check "$when: the window lies inside the work area" \
    within "window" "$frame_x" "$frame_y" "$outer_w" "$outer_h" "$wa_x" "$wa_y" "$wa_w" "$wa_h"
  check "$when: the picture lies inside the window" \
    within "picture" "$pic_x" "$pic_y" "$pic_w" "$pic_h" "$win_x" "$win_y" "$win_w" "$win_h"
  convert "$shot" -crop "${pic_w}x$pic_h+$pic_x+$pic_y" +repage "$work/picture.png"
  check "$when: the start picture, whole" same_picture
  check "$when: nothing lies over the picture" uncovered
  local q bases=0
  for q in 0 1 2 3; do
    [ "$(gray_at "$(sx $((200 * q + 150)))" "$(sy 660)")" -lt 100 ] || bases=1
  done
  check "$when: all four peg bases" test $bases -eq 0
  check "$when: the table row for 32 disks" has_near 840 644 170 19 "255 0 0"
  check "$when: the title line" has_near 20 0 700 101 "85 170 255"
}

check_start_picture ""
# A panel that comes and goes while the game runs: the window makes room
# for it and takes the room back.
if [ "$late_panel" -gt 0 ]; then
  if start_panel "$late_panel"; then
    sleep 2.5
    check_start_picture " under a new panel"
  else
    fail "$name: the panel took no room"
  fi
  if stop_panel; then
    sleep 2.5
    check_start_picture " after the panel left"
  else
    fail "$name: the panel's room was not given back"
  fi
fi

# --- A one-disk game by clicks where the disk and the pegs are drawn ------------
click() {
  xdotool mousemove --sync "$(sx "$1")" "$(sy "$2")" click 1
  sleep 0.5
}
for q in 0 1 2; do
  click $((200 * q + 100)) 649   # disk 1, on peg q
  click $((200 * q + 300)) 300   # put down on the next peg
done
expect_message "$name: the solved message"
sleep 1
screenshot
cp "$shot" "$build/$tag-solved.png" 2>/dev/null
printf '1\r\n4\r\n1 . . .\r\n. 1 . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n' >"$work/expected.txt"
check "$name: record.txt holds the 47-byte game" cmp -s "$work/expected.txt" "$work/run/record.txt"
check "$name: the row for one disk turned green" has_near 840 24 170 19 "0 255 0"
check "$name: and holds no red any more" lacks_near 840 24 170 19 "255 0 0"

if [ "$failures" -ne 0 ]; then
  echo "  screenshots: $build/$tag*.png"
  echo "--- program output"; cat "$work/pz.log"
  exit 1
fi
