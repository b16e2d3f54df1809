#!/usr/bin/env bash
# Shared by the end-to-end scripts (sourced, not run): finds the program, starts
# a private X server on a display of its own choice, runs the program in a scratch folder
# with a scratch profile, and cleans all of it up on exit.
# Before sourcing, set e2e_name (for messages) and e2e_tools (extra tools needed),
# and e2e_screen for a screen other than 1280x1024x24.

build=$(cd "${1:?usage: $e2e_name BUILD_DIR}" && pwd) || exit 1
pz="$build/app/pz"
[ -x "$pz" ] || { echo "no program at $pz"; exit 1; }
for tool in Xvfb xdotool xwininfo xdpyinfo import $e2e_tools; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
pz_pid=""
wm_pid=""
cleanup() {
  [ -n "$pz_pid" ] && kill "$pz_pid" 2>/dev/null
  [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# The server picks a free display itself and writes its number once it
# listens, so scripts started at the same time never race for one. Without
# -noreset it would reset whenever its last client leaves (xdpyinfo below,
# a program between two runs) and refuse the next one meanwhile.
Xvfb -displayfd 3 -noreset -screen 0 "${e2e_screen:-1280x1024x24}" -nolisten tcp 3>"$work/display" \
  >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display=""
for _ in $(seq 100); do
  read -r n <"$work/display" 2>/dev/null && [ -n "$n" ] && { display=":$n"; break; }
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=$display
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
xdpyinfo >/dev/null 2>&1 || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

# The program runs in a scratch folder with a scratch profile.
mkdir -p "$work/run" "$work/config"
export XDG_CONFIG_HOME="$work/config"
export QT_QPA_PLATFORM=xcb
unset QT_SCALE_FACTOR QT_AUTO_SCREEN_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS

# Waits up to $2 seconds for a visible window whose name matches regex $1 and
# prints its id; gives up early when the program has ended.
wait_window() {
  local deadline=$((SECONDS + $2)) id
  while [ $SECONDS -lt $deadline ]; do
    if [ -n "$pz_pid" ] && ! kill -0 "$pz_pid" 2>/dev/null; then return 1; fi
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
visible() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)" ]; }
# Waits up to $2 seconds for no window named like $1 to be visible.
wait_gone() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    visible "$1" || return 0
    sleep 0.1
  done
  return 1
}
# Answers the message box $1 with Return and waits up to 10 seconds for it to
# go. Under a window manager the box is activated through it; with none, it is
# given the keyboard focus directly.
dismiss() {
  if [ -n "$wm_pid" ]; then
    xdotool windowactivate --sync "$1" 2>/dev/null
  else
    xdotool windowfocus --sync "$1" 2>/dev/null
  fi
  xdotool key Return
  wait_gone "$message_title" 10
}
# expect_message WHAT: waits up to 10 seconds for the message box ($message_title)
# and answers it; one check line says that WHAT came, or that it never came or
# did not close.
expect_message() {
  local box
  if box=$(wait_window "$message_title" 10); then
    pass "$1 came"
    dismiss "$box" || fail "$1 did not close"
  else
    fail "$1 never came"
  fi
}
origin() {  # prints "x y" of window $1's top-left corner on the screen
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                          END {print x, y}'
}

# --- Desktops ---------------------------------------------------------------
# Starts window manager $1 (openbox or metacity) and waits until it manages.
start_wm() {
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null
  case $1 in
    openbox) openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    metacity) metacity --sm-disable >"$work/wm.log" 2>&1 & ;;
  esac
  wm_pid=$!
  local _
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  echo "$1 did not start"; cat "$work/wm.log"; return 1
}
stop_wm() {
  [ -n "$wm_pid" ] && { kill "$wm_pid" 2>/dev/null; wait "$wm_pid" 2>/dev/null; wm_pid=""; }
}
stop_pz() {
  [ -n "$pz_pid" ] && { kill "$pz_pid" 2>/dev/null; wait "$pz_pid" 2>/dev/null; pz_pid=""; }
}
# A screenshot of the whole screen into $shot.
shot=${shot:-$work/shot.png}
screenshot() { import -window root "$shot" 2>/dev/null; }

# The board's view in window $1, found in a fresh screenshot from peg 0's
# base: a black band exactly 5 rows thick (view rows 658..662) with white above
# and below, from view x = 18 to 182. It is looked for down the window's column
# 150, which misses the disks on peg 0 (up to disk 18) and a toolbar docked at
# the left, then along the band's middle row. Sets view_x, view_y (on the
# screen) and view_dx, view_dy (in the window); fails when no base is seen.
find_view() {
  xdotool windowraise "$1"
  sleep 0.5
  screenshot
  local win_x win_y win_h top left
  read -r win_x win_y win_h < <(xwininfo -id "$1" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Height:/ {h=$2}
         END {print x, y, h}')
  top=$(convert "$shot" -crop "1x$win_h+$((win_x + 150))+$win_y" +repage txt:- 2>/dev/null |
    awk 'NR > 1 {print $3}' |
    awk '{black = ($1 == "#000000")}
         black && !run {start = NR - 1; above = last} {run = black ? run + 1 : 0}
         !black && prev == 5 && above == "#FFFFFF" && $1 == "#FFFFFF" {print start; exit}
         {prev = run; last = $1}')
  [ -n "$top" ] || return 1
  left=$(convert "$shot" -crop "200x1+$win_x+$((win_y + top + 2))" +repage txt:- 2>/dev/null |
    awk 'NR > 1 && $3 == "#000000" {print NR - 2; exit}')
  [ -n "$left" ] || return 1
  view_dx=$((left - 18))
  view_dy=$((top - 658))
  view_x=$((win_x + view_dx))
  view_y=$((win_y + view_dy))
}

# Finds window $main's client area ($win_x, $win_y, $win_w, $win_h), the
# window manager's frame around it ($outer_w x $outer_h at $frame_x,$frame_y).
measure_window() {
  local extents
  read -r win_x win_y win_w win_h < <(xwininfo -id "$main" |
    awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
         /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}')
  extents=$(xprop -id "$main" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p' | tr -d ' ')
  local l=0 r=0 t=0 b=0
  [ -n "$extents" ] && IFS=, read -r l r t b <<<"$extents"
  outer_w=$((win_w + l + r)); outer_h=$((win_h + t + b))
  frame_x=$((win_x - l)); frame_y=$((win_y - t))
}
