#!/usr/bin/env bash
# Which window system the game runs on, on a desktop that offers both an X
# display and Wayland (announced the way a Wayland desktop with Xwayland does:
# WAYLAND_DISPLAY and XDG_SESSION_TYPE=wayland besides DISPLAY). With
# QT_QPA_PLATFORM unset the game comes up on the X display without trying
# Wayland at all; with QT_QPA_PLATFORM=wayland the user's choice is honoured:
# the game tries Wayland (which this test offers only by name, so it ends) and
# never appears on the X display.
# Usage: platform_choice_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=platform_choice_e2e.sh
e2e_tools=
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

message_title='^4-Viv Azivo Zudov$'
wayland=(WAYLAND_DISPLAY=pz-test-wayland XDG_SESSION_TYPE=wayland)

# --- Both offered, the user silent: X11 -----------------------------------------
(cd "$work/run" && exec env -u QT_QPA_PLATFORM "${wayland[@]}" timeout 60 "$pz") \
  >"$work/both.log" 2>&1 &
pz_pid=$!
if box=$(wait_window "$message_title" 20); then
  pass "both offered: the game comes up on the X display"
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
else
  fail "both offered: no window on the X display"
fi
kill "$pz_pid" 2>/dev/null; wait "$pz_pid" 2>/dev/null; pz_pid=""
check "both offered: Wayland was not tried" \
  test -z "$(grep -i 'wayland' "$work/both.log")"

# --- The user's choice stands ------------------------------------------------------
(cd "$work/run" && exec env "${wayland[@]}" QT_QPA_PLATFORM=wayland timeout 60 "$pz") \
  >"$work/chosen.log" 2>&1 &
pz_pid=$!
shown=no
for _ in $(seq 100); do
  visible "$message_title" && { shown=yes; break; }
  kill -0 "$pz_pid" 2>/dev/null || break
  sleep 0.1
done
kill "$pz_pid" 2>/dev/null; wait "$pz_pid" 2>/dev/null; pz_pid=""
check "QT_QPA_PLATFORM=wayland: the game does not come up on the X display" test $shown = no
check "QT_QPA_PLATFORM=wayland: the game went for Wayland" grep -qi 'wayland' "$work/chosen.log"

if [ "$failures" -ne 0 ]; then
  echo "--- both offered"; cat "$work/both.log"
  echo "--- Wayland chosen"; cat "$work/chosen.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all platform checks passed"
