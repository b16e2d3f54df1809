#!/usr/bin/env bash
# The record is handed to the log the moment the solving move is made, and
# SIGTERM ends the game as File > Exit does: with a 100 MB log, a game solved
# and signalled while its solved box is up (once while its save still runs,
# once after it landed) keeps its record in the log, loads to its end, leaves
# no temporary file behind and ends with status 0.
# Usage: save_on_signal_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=save_on_signal_e2e.sh
e2e_tools="convert"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
records="$build/tools/pz-records"
[ -x "$records" ] || { echo "no program at $records"; exit 1; }

old_records=900000  # about 104 MB
make_log "$work/big" "$old_records"
log="$work/run/record.txt"

for when in "while its save runs" "after its save landed"; do
  cp "$work/big" "$log"
  : >"$work/pz.log"
  start_game 0 0 || { fail "the game did not come up ($when)"; cat "$work/pz.log"; exit 1; }
  pz_pid=$started_pid main=$started_main
  find_view "$main" || { fail "no peg base found on screen"; exit 1; }
  move_disk "$main" 0 2
  # The solving move: the box comes up and the save starts at once.
  move_disk "$main" 2 3
  box=$(wait_window_of "$pz_pid" "$message_title" 10) || fail "no solved box ($when)"
  if [ "$when" = "after its save landed" ]; then
    deadline=$((SECONDS + 60))
    while [ $SECONDS -lt $deadline ] && [ "$(stat -c %s "$log")" -eq $((old_records * 116)) ]; do
      sleep 0.2
    done
  fi
  landed_before=$([ "$(stat -c %s "$log")" -gt $((old_records * 116)) ] && echo yes || echo no)
  kill -TERM "$pz_pid"
  if wait_exit "$pz_pid" 60; then
    wait "$pz_pid"; status=$?
    check "SIGTERM $when ended the game with status 0 (it was $status)" [ "$status" -eq 0 ]
  else
    fail "the game did not end after SIGTERM $when"
  fi
  pz_pid=""
  echo "  (record already in the log when the signal came: $landed_before)"
  first_record >"$work/expected"
  tail -c 38 "$log" >"$work/tail"
  check "the record is in the log after SIGTERM $when" cmp -s "$work/tail" "$work/expected"
  check "the log grew by exactly the record ($when)" \
    [ "$(stat -c %s "$log")" -eq $((old_records * 116 + 38)) ]
  check_out=$("$records" check "$log" | tail -n 1)
  check "the log loads to its end ($when)" \
    [ "$check_out" = "result: $((old_records + 1)) game records passed; loading reached the end of the file" ]
  check "no temporary file is left ($when)" no_temporaries "$work/run"
done

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all signal checks passed"
