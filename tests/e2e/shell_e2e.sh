#!/usr/bin/env bash
# The shell end to end, on its own X server: the start-up order ("n=1" is up
# while the main window is not), the title and outer geometry of the main
# window, the About box reached through the Help menu's access keys, File >
# Exit by keys, and a missing file on the command line ending the program
# without its window. Usage: shell_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=shell_e2e.sh
e2e_tools=
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# Waits up to $2 seconds for process $1 to end; its exit status lands in $exit_status.
wait_exit() {
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; exit_status=$?; return 0; fi
    sleep 0.2
  done
  return 1
}
geometry() {  # prints "x y width height" of window $1
  xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
                          /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
press() { xdotool windowfocus --sync "$1" 2>/dev/null; shift; xdotool key --delay 80 "$@"; }

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'

# --- A plain start -----------------------------------------------------------
(cd "$work/run" && exec timeout 120 "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!

if box=$(wait_window "$message_title" 20); then
  pass "the n=1 message box is up"
  if visible "$main_title"; then fail "main window visible while n=1 is up"; else pass "main window not yet shown"; fi
  press "$box" Return
else
  fail "no n=1 message box"
fi

if main=$(wait_window "$main_title" 20); then
  pass "main window shown after the message"
  [ "$(xdotool getwindowname "$main")" = "Puzzle of 4-Viv Azivo Zudov" ] && pass "title" || fail "title"
  sleep 0.5
  read -r x y w h < <(geometry "$main")
  if [ "$x $y $w $h" = "0 0 1024 768" ]; then pass "geometry 1024x768 at 0,0"
  else fail "geometry is $w x $h at $x,$y"; fi

  # Help menu by its access key, then About by its own.
  press "$main" alt+h
  sleep 0.5
  xdotool key a
  if about=$(wait_window '^关于 pz$' 10); then
    pass "About box opened with Alt+H, A"
    sleep 0.5
    read -r ax ay aw ah < <(geometry "$about")
    dx=$(( (ax + aw / 2) - 512 )); dy=$(( (ay + ah / 2) - 384 ))
    if [ ${dx#-} -le 3 ] && [ ${dy#-} -le 3 ]; then pass "About box centred over the window"
    else fail "About box centre off by $dx,$dy"; fi
    import -window root "$build/shell_e2e.png" 2>/dev/null && echo "screenshot: $build/shell_e2e.png"
    press "$about" Return
    sleep 0.5
    if visible '^关于 pz$'; then fail "About box still open after Return"; else pass "About box closed by Return"; fi
  else
    fail "no About box after Alt+H, A"
    import -window root "$build/shell_e2e.png" 2>/dev/null
  fi

  # File > Exit by keys: no question, the program ends cleanly.
  press "$main" alt+f
  sleep 0.5
  xdotool key x
  if wait_exit "$pz_pid" 10; then
    pz_pid=""
    [ "$exit_status" -eq 0 ] && pass "Exit ends the program (status 0)" || fail "Exit status $exit_status"
  else
    fail "program still running after File > Exit"
  fi
else
  fail "main window never shown"
fi
[ -n "$pz_pid" ] && { kill "$pz_pid" 2>/dev/null; wait "$pz_pid" 2>/dev/null; pz_pid=""; }

# --- A missing file on the command line ---------------------------------------
(cd "$work/run" && exec timeout 120 "$pz" missing.pz) >>"$work/pz.log" 2>&1 &
pz_pid=$!
if box=$(wait_window "$message_title" 20); then
  pass "missing file: n=1 comes first"
  press "$box" Return
  if report=$(wait_window '^pz$' 10); then
    pass "missing file: the shell reports it"
    if visible "$main_title"; then fail "main window shown for a missing file"; fi
    press "$report" Return
  else
    fail "missing file: no report"
  fi
  if wait_exit "$pz_pid" 10; then
    pz_pid=""
    [ "$exit_status" -ne 0 ] && pass "missing file: program ended (status $exit_status)" \
      || fail "missing file: status 0"
  else
    fail "missing file: program still running"
  fi
else
  fail "missing file: no n=1 box"
fi

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all shell checks passed"
