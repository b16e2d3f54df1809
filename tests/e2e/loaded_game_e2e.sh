#!/usr/bin/env bash
# Loaded games and the hint end to end, under a window manager, as a player
# sees them: `pz --solution 3` stepped to its end by clicks on the empty board
# and back to its start by the Left key, with the board on screen at the
# start, the middle and the end compared disk by disk with the positions of
# the solution (as pz-solve --best-known --jumps prints it); `pz --replay` of
# a fixture log, End and Home; a replay of a log that does not load (the
# loader's reason, status 1, no window); and H on a 5-disk position, whose
# step, taken by clicks, lowers the distance to the goal by one.
# Usage: loaded_game_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=loaded_game_e2e.sh
e2e_tools="convert openbox"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

solve="$build/tools/pz-solve"
[ -x "$solve" ] || { echo "no program at $solve"; exit 1; }
fixtures=$(cd "$(dirname "$0")/../fixtures/records" && pwd)
main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
shot="$work/shot.png"

start_wm openbox || { fail "no window manager"; exit 1; }

pixel() {  # colour of view pixel (x, y) in the last screenshot, as "r,g,b"
  convert "$shot" -format "%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.r)],%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.g)],%[fx:int(255*p{$((view_x + $1)),$((view_y + $2))}.b)]" info: 2>/dev/null
}
click() {  # view pixel (x, y), button $3
  xdotool mousemove --sync $((view_x + $1)) $((view_y + $2)) click "${3:-1}"
  sleep 0.3
}
key() { xdotool windowactivate --sync "$main" 2>/dev/null; xdotool key "$1"; sleep 0.3; }
# Outline colour of disk d, as the board draws it.
outline() {
  local d=$1 r=0 g=0 b=0
  (( d % 6 <= 2 )) && r=170
  (( (d + 4) % 6 <= 2 )) && g=170
  (( (d + 2) % 6 <= 2 )) && b=170
  echo "$r,$g,$b"
}

# Starts pz with the given arguments, answers its first message and finds the
# view on screen.
start_pz() {
  (cd "$work/run" && QT_LOGGING_RULES="pz.frame.debug=true" exec timeout 300 "$pz" "$@") \
    >"$work/pz.log" 2>&1 &
  pz_pid=$!
  local box
  box=$(wait_window "$message_title" 20) || { fail "no first message for pz $*"; cat "$work/pz.log"; return 1; }
  dismiss "$box" || { fail "the first message did not close"; return 1; }
  main=$(wait_window "$main_title" 20) || { fail "main window never shown"; return 1; }
  sleep 1
  xdotool windowactivate --sync "$main" 2>/dev/null
  find_view "$main" || { fail "no peg base found on screen"; return 1; }
}

# Positions as the pegs of disks 1..n, "p1 p2 ... pn". positions[i] is the
# position after move i of the moves in file $2 (pz-solve's "disk from to
# counter" lines), each move carrying its disk and every smaller disk on its peg.
read_positions() {
  local n=$1 file=$2 d from to
  local -a pegs
  for ((d = 1; d <= n; d++)); do pegs[d]=0; done
  positions=("${pegs[*]:1}")
  while read -r d from to _; do
    for ((e = 1; e <= d; e++)); do [ "${pegs[e]}" = "$from" ] && pegs[e]=$to; done
    positions+=("${pegs[*]:1}")
  done < <(grep -E '^[0-9]+ [0-3] [0-3] [0-9]+$' "$file")
}

# Whether the screenshot shows position "$2" of $1 disks: every disk's outline
# in its colour at its peg and level, and white where a peg holds no disk.
shows_position() {
  local n=$1 d q level got
  local -a pegs=(0 $2) height=(0 0 0 0)
  for ((d = n; d >= 1; d--)); do
    q=${pegs[d]}
    height[q]=$((height[q] + 1))
    got=$(pixel $((200 * q + 90 - 2 * d)) $((660 - 20 * height[q] + 9)))
    [ "$got" = "$(outline "$d")" ] || { echo "  disk $d not at peg $q level ${height[q]} ($got)"; return 1; }
  done
  # Above each peg's top disk, where any disk's outline would be: white.
  for q in 0 1 2 3; do
    level=$((height[q] + 1))
    for ((d = 1; d <= n; d++)); do
      got=$(pixel $((200 * q + 90 - 2 * d)) $((660 - 20 * level + 9)))
      [ "$got" = "255,255,255" ] || { echo "  something on peg $q at level $level ($got)"; return 1; }
    done
  done
}

# --- pz --solution 3: clicks forward, Left back -------------------------------
"$solve" 3 --best-known --jumps >"$work/moves3.txt" || fail "pz-solve 3 failed"
read_positions 3 "$work/moves3.txt"
last=$(( ${#positions[@]} - 1 ))
middle=$(( last / 2 ))
echo "solution of 3 disks: $last moves"
start_pz --solution 3 || exit 1
screenshot
check "start: the board shows the solution's opening" shows_position 3 "${positions[0]}"
for ((i = 1; i <= last; i++)); do
  click 500 100
  if [ "$i" = "$middle" ]; then
    screenshot
    check "middle (move $middle by clicks): the board shows that position" shows_position 3 "${positions[middle]}"
  fi
done
screenshot
check "end by clicks: the solved position" shows_position 3 "${positions[last]}"
for ((i = last; i > middle; i--)); do key Left; done
screenshot
check "back to move $middle by Left" shows_position 3 "${positions[middle]}"
for ((i = middle; i > 0; i--)); do key Left; done
screenshot
check "back at the start by Left" shows_position 3 "${positions[0]}"
key Left
screenshot
check "Left at the start changes nothing" shows_position 3 "${positions[0]}"
check "stepping wrote no record.txt" test ! -e "$work/run/record.txt"
stop_pz

# --- pz --replay of a fixture log ---------------------------------------------
start_pz --replay "$fixtures/valid-lf.txt" --game 1 || exit 1
screenshot
check "replay: the opening of game 1 (2 disks)" shows_position 2 "0 0"
key End
screenshot
check "End: the last position of game 1, both disks on peg 3" shows_position 2 "3 3"
key Home
key Right
screenshot
check "Home, Right: the game record's second snapshot line (.2 .. .1 ..)" shows_position 2 "2 0"
stop_pz

# A log whose second game record does not load: the loader's reason, status 1, no window.
(cd "$work/run" && timeout 60 "$pz" --replay "$fixtures/damaged-move-refused.txt" --game 2) \
  >"$work/bad.out" 2>"$work/bad.err"
status=$?
check "a damaged log ends with status 1" test "$status" = 1
check "and gives the loader's reason" grep -q "stops loading at game 2 (line 9): " "$work/bad.err"
check "and opens no window" test -z "$(xdotool search --name "$main_title" 2>/dev/null)"
cat "$work/bad.err"

# --- H on a 5-disk position -----------------------------------------------------
# Distance to the goal (every disk on peg 3) of every position of 5 disks, by a
# breadth-first search over single steps; a position is the peg of disk d in
# base-4 digit d - 1.
distance_of() {  # distance_of "p1 p2 p3 p4 p5"
  awk -v want="$1" 'BEGIN {
    n = 5; size = 4 ^ n; goal = size - 1
    for (x = 0; x < size; x++) dist[x] = -1
    dist[goal] = 0; queue[0] = goal; head = 0; tail = 1
    while (head < tail) {
      x = queue[head++]
      for (d = 1; d <= n; d++) { peg[d] = int(x / 4 ^ (d - 1)) % 4 }
      for (d = 1; d <= n; d++) {
        free = 1
        for (e = 1; e < d; e++) if (peg[e] == peg[d]) free = 0
        if (!free) continue
        for (s = -1; s <= 1; s += 2) {
          q = peg[d] + s
          if (q < 0 || q > 3) continue
          ok = 1
          for (e = 1; e < d; e++) if (peg[e] == q) ok = 0
          if (!ok) continue
          y = x + s * 4 ^ (d - 1)
          if (dist[y] < 0) { dist[y] = dist[x] + 1; queue[tail++] = y }
        }
      }
    }
    split(want, p, " "); code = 0
    for (d = 1; d <= n; d++) code += p[d] * 4 ^ (d - 1)
    print dist[code]
  }'
}

start_pz || exit 1
click 900 114  # row 5 of the table: five disks
expect_message "the message after choosing 5 disks"
# Three moves of the player's own: disk 1 (level 5) to peg 1, on to peg 2,
# disk 2 (level 4) to peg 1.
click 100 569; click 300 300
click 300 649; click 500 300
click 100 589; click 300 300
before="2 1 0 0 0"
screenshot
check "the board shows the player's position" shows_position 5 "$before"
key h
hint=""
for _ in $(seq 100); do
  hint=$(grep -o 'status: 提示：移动圆盘 [0-9]* 到柱 [0-3]' "$work/pz.log" | tail -n1)
  [ -n "$hint" ] && break
  sleep 0.2
done
echo "hint: ${hint#status: }"
check "H shows a step in the status bar" test -n "$hint"
if [ -n "$hint" ]; then
  read -r disk peg < <(echo "$hint" | sed 's/.*圆盘 \([0-9]*\) 到柱 \([0-3]\)/\1 \2/')
  screenshot
  check "the hint moved nothing" shows_position 5 "$before"
  read -r -a pegs <<<"$before"
  from=${pegs[disk - 1]}
  # Its level on its peg: one above every larger disk there.
  level=1
  for ((d = disk + 1; d <= 5; d++)); do [ "${pegs[d - 1]}" = "$from" ] && level=$((level + 1)); done
  click $((200 * from + 100)) $((669 - 20 * level))
  click $((200 * peg + 100)) 300
  pegs[disk - 1]=$peg
  after="${pegs[*]}"
  screenshot
  check "the hinted step, taken by clicks, is on the board" shows_position 5 "$after"
  d_before=$(distance_of "$before"); d_after=$(distance_of "$after")
  echo "distance to the goal: $d_before before the step, $d_after after"
  check "the hinted step lowers the distance to the goal by one" test "$d_after" = $((d_before - 1))
fi

if [ "$failures" -ne 0 ]; then
  cp "$shot" "$build/loaded_game_e2e.png" 2>/dev/null && echo "last screenshot: $build/loaded_game_e2e.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all loaded-game checks passed"
