#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the game as File > Exit does, whatever modal
# box is up, under a window manager: during the first "n=1" box, 20 times for
# each signal, the program ends within a second with status 0 and its main
# window is never shown; during the solved message (whose record is kept),
# the notice of a damaged log, the About box, the Open and Save As dialogs and
# the print, print preview and page setup dialogs it ends the same way.
# Usage: signals_in_boxes_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=signals_in_boxes_e2e.sh
e2e_tools="convert openbox xprop"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"

runs=20
signals="TERM INT HUP"
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# signal_ends SIGNAL WHAT: sends SIGNAL to $pz_pid and watches it for up to
# 5 seconds. One check line each: it ended within a second, with status 0,
# and no main window of it came up meanwhile. Sets ended_ms.
signal_ends() {
  local sig=$1 what=$2 sent main_seen=no status=none
  sent=$(now_ms)
  kill -"$sig" "$pz_pid"
  while kill -0 "$pz_pid" 2>/dev/null && [ $(($(now_ms) - sent)) -lt 5000 ]; do
    [ "$main_seen" = no ] && [ -n "$(windows_of "$pz_pid" "$main_title")" ] && main_seen=yes
    sleep 0.02
  done
  ended_ms=$(($(now_ms) - sent))
  if kill -0 "$pz_pid" 2>/dev/null; then
    fail "SIG$sig $what: still running after 5 s"
    stop_pz
    return 1
  fi
  wait "$pz_pid"; status=$?
  pz_pid=""
  check "SIG$sig $what: ended within a second (${ended_ms} ms)" [ "$ended_ms" -le 1000 ]
  check "SIG$sig $what: status 0 (it was $status)" [ "$status" -eq 0 ]
  [ "$3" = "no window" ] && check "SIG$sig $what: no main window shown" [ "$main_seen" = no ]
  return 0
}

start_wm openbox || { fail "no window manager"; exit 1; }

# --- during the first "n=1" box ---------------------------------------------
for sig in $signals; do
  slowest=0 ended=0
  for ((run = 1; run <= runs; run++)); do
    rm -f "$work/run/record.txt"
    (cd "$work/run" && exec "$pz") >"$work/pz.log" 2>&1 &
    pz_pid=$!
    if ! wait_window_of "$pz_pid" "$message_title" 20 >/dev/null; then
      fail "SIG$sig run $run: no n=1 box"; cat "$work/pz.log"; stop_pz; continue
    fi
    before=$failures
    signal_ends "$sig" "during n=1 (run $run)" "no window" >"$work/check.out"
    # Only what failed is printed of each run; the slowest end is told below.
    grep '^FAIL' "$work/check.out"
    [ "$failures" -eq "$before" ] && ended=$((ended + 1))
    [ "$ended_ms" -gt "$slowest" ] && slowest=$ended_ms
  done
  check "SIG$sig during n=1: $ended of $runs runs ended at once, status 0, no window (slowest ${slowest} ms)" \
    [ "$ended" -eq "$runs" ]
done

# --- during the boxes of a running game --------------------------------------
# open_box WHAT: opens that box in the running game ($main) and waits for it.
open_box() {
  case $1 in
    solved)
      find_view "$main" || return 1
      move_disk "$main" 0 2
      move_disk "$main" 2 3
      wait_window_of "$pz_pid" "$message_title" 10 >/dev/null ;;
    about)
      menu_keys alt+h a
      wait_window_of "$pz_pid" '^关于 pz$' 10 >/dev/null ;;
    open)
      menu_keys ctrl+o
      wait_window_of "$pz_pid" '^打开$' 10 >/dev/null ;;
    save-as)
      # Save of the new, nameless document goes through Save As.
      menu_keys ctrl+s
      wait_window_of "$pz_pid" '^另存为$' 10 >/dev/null ;;
    notice)
      # The game was started on a damaged log: its notice follows the window.
      wait_window_of "$pz_pid" '^pz$' 10 >/dev/null ;;
    print)
      menu_keys ctrl+p
      wait_window_of "$pz_pid" '^打印$' 10 >/dev/null ;;
    preview)
      menu_keys alt+f v
      wait_window_of "$pz_pid" '^打印预览$' 10 >/dev/null ;;
    page-setup)
      menu_keys alt+f r
      wait_window_of "$pz_pid" '^页面设置$' 10 >/dev/null ;;
  esac
}
# The keys $@ pressed one after another in the main window.
menu_keys() {
  xdotool windowactivate --sync "$main" 2>/dev/null
  local k
  for k in "$@"; do xdotool key "$k"; sleep 0.3; done
}

fixtures=$(cd "$(dirname "$0")/../fixtures/records" && pwd)
for box in solved notice about open save-as print preview page-setup; do
  for sig in $signals; do
    rm -f "$work/run/record.txt"
    [ "$box" = notice ] && cp "$fixtures/damaged-total-mismatch.txt" "$work/run/record.txt"
    : >"$work/pz.log"
    start_game 0 0 || { fail "the game did not come up ($box, SIG$sig)"; cat "$work/pz.log"; stop_pz; continue; }
    pz_pid=$started_pid main=$started_main
    sleep 0.5
    if ! open_box "$box"; then
      fail "SIG$sig: no $box box came up"; stop_pz; continue
    fi
    signal_ends "$sig" "during the $box box" "window shown before"
    if [ "$box" = solved ]; then
      first_record >"$work/expected"
      check "SIG$sig during the solved box: the record is in record.txt" \
        cmp -s "$work/run/record.txt" "$work/expected"
    fi
  done
done

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all signal checks passed"
