#!/usr/bin/env bash
# The shell end to end, on its own X server: the start-up order ("n=1" is up
# while the main window is not), the title and outer geometry of the main
# window, the About box reached through the Help menu's access keys, File >
# Exit by keys, Save As onto the record log refused and elsewhere done, and a
# missing file on the command line ending the program without its window.
# Usage: shell_e2e.sh BUILD_DIR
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
# With a record log to keep, and a symbolic link to it.
printf '1\r\n4\r\n1 . . .\r\n. 1 . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n' >"$work/run/record.txt"
cp "$work/run/record.txt" "$work/record.kept"
ln -s record.txt "$work/run/link.txt"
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

  # File > Save As onto the record log, by its name and through the link:
  # after the dialog's own question, the program says the file holds the game
  # records and leaves it as it is. Saved elsewhere, the empty document is written.
  save_as() {  # save_as NAME: File > Save As, NAME, Return, and Yes to replacing it
    press "$main" alt+f; sleep 0.5; xdotool key a
    local dialog
    dialog=$(wait_window '^另存为$' 10) || { echo "  no Save As dialog"; return 1; }
    sleep 0.5
    xdotool windowfocus --sync "$dialog" 2>/dev/null
    xdotool key ctrl+a; xdotool type --delay 30 "$1"; xdotool key Return
    sleep 0.8
    [ -e "$work/run/$1" ] && xdotool key y  # the dialog asks before replacing
    return 0
  }
  for name in record.txt link.txt; do
    save_as "$name"
    if report=$(wait_window '^pz$' 10); then
      pass "Save As $name: the program says why it keeps the file"
      press "$report" Return
      wait_gone '^pz$' 5
    else
      fail "Save As $name: no message"
    fi
    check "Save As $name: the record log is unchanged" cmp -s "$work/record.kept" "$work/run/record.txt"
  done
  check "the link is still a link" test -L "$work/run/link.txt"
  save_as saved.pz
  for _ in $(seq 20); do [ -e "$work/run/saved.pz" ] && break; sleep 0.2; done
  check "Save As elsewhere writes the empty document" test -f "$work/run/saved.pz" -a ! -s "$work/run/saved.pz"
  visible '^pz$' && fail "a message after saving elsewhere"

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
