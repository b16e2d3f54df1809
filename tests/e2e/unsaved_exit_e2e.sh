#!/usr/bin/env bash
# A record that could not be saved is told, and so is the end: with
# record.txt a directory, a solved one-disk game's save fails; when the game
# is ended (SIGTERM, as File > Exit ends it), the record is in
# record.txt.unsaved-..., which pz-records can read, and the game's exit
# status is 3, not 0, as pz(6) says.
# Usage: unsaved_exit_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=unsaved_exit_e2e.sh
e2e_tools="convert"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
records="$build/tools/pz-records"
[ -x "$records" ] || { echo "no program at $records"; exit 1; }

mkdir "$work/run/record.txt"
start_game 0 0 || { fail "the game did not come up"; cat "$work/pz.log"; exit 1; }
pz_pid=$started_pid main=$started_main
find_view "$main" || { fail "no peg base found on screen"; exit 1; }
move_disk "$main" 0 2
move_disk "$main" 2 3
wait_window_of "$pz_pid" "$message_title" 10 >/dev/null || fail "no solved box"
deadline=$((SECONDS + 20))
until grep -q "cannot save the record" "$work/pz.log" || [ $SECONDS -ge $deadline ]; do sleep 0.2; done
check "the failed save was told on standard error" grep -q "cannot save the record in record.txt: it is a directory" "$work/pz.log"
kill -TERM "$pz_pid"
if wait_exit "$pz_pid" 60; then
  wait "$pz_pid"; status=$?
  check "the game ended with status 3 (it was $status)" [ "$status" -eq 3 ]
else
  fail "the game did not end after SIGTERM"
fi
pz_pid=""
unsaved=$(find "$work/run" -maxdepth 1 -name 'record.txt.unsaved-*' | head -n1)
check "the record went to an unsaved file beside the log" [ -n "$unsaved" ]
if [ -n "$unsaved" ]; then
  check "the unsaved file holds the record" cmp -s "$unsaved" <(first_record)
  check "pz-records reads it to its end" \
    [ "$("$records" check "$unsaved" | tail -n 1)" = "result: 1 game record passed; loading reached the end of the file" ]
fi
check "the end said where the record went" grep -q "record(s) could not be saved in record.txt; they are in" "$work/pz.log"
check "no temporary file is left" no_temporaries "$work/run"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all unsaved-record checks passed"
