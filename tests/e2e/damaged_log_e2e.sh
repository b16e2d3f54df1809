#!/usr/bin/env bash
# A damaged record.txt at start-up, on an 800 x 600 screen under a window
# manager: once "n=1" is answered and the window is up, a message box over it
# tells where the log stops loading, and the whole box lies on the screen;
# answered, it leaves the game to be played and the log as it was.
# The screenshot with the box is left in the build folder as damaged_log_e2e.png.
# Usage: damaged_log_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=damaged_log_e2e.sh
e2e_tools="convert openbox xprop"
e2e_screen=800x600x24
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
fixtures=$(cd "$(dirname "$0")/../fixtures/records" && pwd)
shot="$work/shot.png"
notice_title='^pz$'
on_screen() {
  [ "$frame_x" -ge 0 ] && [ "$frame_y" -ge 0 ] &&
    [ $((frame_x + outer_w)) -le 800 ] && [ $((frame_y + outer_h)) -le 600 ]
}

start_wm openbox || { fail "no window manager"; exit 1; }
log="$work/run/record.txt"
cp "$fixtures/damaged-total-mismatch.txt" "$log"

(cd "$work/run" && exec "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!
box=$(wait_window_of "$pz_pid" "$message_title" 20) || { fail "no n=1 box"; cat "$work/pz.log"; exit 1; }
check "no notice before n=1 is answered" test -z "$(windows_of "$pz_pid" "$notice_title")"
dismiss "$box" || fail "the n=1 box did not close"
main=$(wait_window_of "$pz_pid" "$main_title" 20) || { fail "main window never shown"; exit 1; }
if notice=$(wait_window_of "$pz_pid" "$notice_title" 10); then
  pass "the notice came once the window was up"
  sleep 0.5
  screenshot; cp "$shot" "$build/damaged_log_e2e.png" 2>/dev/null
  # The box with the window manager's frame around it, against the screen.
  main_window=$main main=$notice
  measure_window
  main=$main_window
  echo "  notice ${outer_w}x${outer_h} at $frame_x,$frame_y"
  check "the whole notice lies on the 800 x 600 screen" on_screen
  xdotool windowactivate --sync "$notice" 2>/dev/null
  xdotool key Return
  wait_gone "$notice_title" 10 || fail "the notice did not close"
else
  fail "no notice of the damaged log"
fi
check "the game plays on" test -n "$(windows_of "$pz_pid" "$main_title")"
check "the notice left record.txt as it was" cmp -s "$log" "$fixtures/damaged-total-mismatch.txt"
stop_pz

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all damaged-log checks passed"
