#!/usr/bin/env bash
# Eight windows of the game in one folder with a 104 MB log: each wins a
# one-disk game, the eight solving moves come within a few seconds, so the
# saves queue behind one another; their boxes are dismissed and all eight are
# closed by File > Exit. The log then holds all eight records and loads to its
# end, every game ended with status 0, and no temporary or lock file is left.
# With a second argument, a library that makes flock fail (ENOLCK), preloaded
# into every game: the same under the lock file beside the log.
# Usage: eight_games_e2e.sh BUILD_DIR [FLOCK_SHIM]
set -uo pipefail

e2e_name=eight_games_e2e.sh
e2e_tools="convert"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"
# shellcheck source=game_clicks.sh
source "$(dirname "$0")/game_clicks.sh"
records="$build/tools/pz-records"
[ -x "$records" ] || { echo "no program at $records"; exit 1; }
pz_env=()
[ -n "${2:-}" ] && pz_env=("LD_PRELOAD=$2")

games=8
pids=() mains=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; cleanup' EXIT

old_records=900000
log="$work/run/record.txt"
make_log "$log" "$old_records"

for ((g = 0; g < games; g++)); do
  start_game $((g * 30)) $((g * 30)) || { fail "game $g did not come up"; cat "$work/pz.log"; exit 1; }
  pids+=("$started_pid") mains+=("$started_main")
done
pass "$games games up in one folder"
find_view "${mains[0]}" || { fail "no peg base found on screen"; exit 1; }

# Every game first takes its disk half way (even ones to peg 2, odd ones to
# peg 1); then the solving moves, one game after the other.
for ((g = 0; g < games; g++)); do move_disk "${mains[$g]}" 0 $((2 - g % 2)); done
seen_lock=no
for ((g = 0; g < games; g++)); do
  move_disk "${mains[$g]}" $((2 - g % 2)) 3
  [ -e "$log.lock" ] && seen_lock=yes
done
[ ${#pz_env[@]} -gt 0 ] && check "the games take turns under $log.lock" [ "$seen_lock" = yes ]
for ((g = 0; g < games; g++)); do
  box=$(wait_window_of "${pids[$g]}" "$message_title" 20) || { fail "no solved box in game $g"; continue; }
  xdotool windowfocus --sync "$box" key Return
done
for ((g = 0; g < games; g++)); do
  xdotool windowfocus --sync "${mains[$g]}" key alt+f sleep 0.3 key x
done
for ((g = 0; g < games; g++)); do
  if wait_exit "${pids[$g]}" 120; then
    wait "${pids[$g]}"; status=$?
    check "game $g ended with status 0 (it was $status)" [ "$status" -eq 0 ]
  else
    fail "game $g did not end after File > Exit"
  fi
done
pids=()

tail -c +$((old_records * 116 + 1)) "$log" >"$work/new"
first_record >"$work/first"
second_record >"$work/second"
firsts=$(LC_ALL=C grep -c -a -x $'. . 1 .\r' "$work/new")
seconds=$(LC_ALL=C grep -c -a -x $'. 1 . .\r' "$work/new")
check "four records of each game are in the log ($firsts and $seconds)" \
  [ "$firsts" -eq $((games / 2)) -a "$seconds" -eq $((games / 2)) ]
check "the log grew by exactly the $games records" \
  [ "$(stat -c %s "$log")" -eq $((old_records * 116 + games * 38)) ]
check_log_whole "$log" $((old_records + games)) "every game"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all eight-game checks passed"
