#!/usr/bin/env bash
# Shared by the end-to-end scripts that play whole games in several windows
# (sourced after x11_session.sh, not run): windows by process, a game started
# in the scratch folder, clicks on disks and pegs in a view found by
# find_view, and a large valid log made of the worked two-disk game.

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'

# Windows named like $2 that belong to process $1.
windows_of() { xdotool search --all --onlyvisible --pid "$1" --name "$2" 2>/dev/null | head -n1; }
wait_window_of() {  # pid, name, seconds: prints the window id
  local deadline=$((SECONDS + $3)) id
  while [ $SECONDS -lt $deadline ]; do
    id=$(windows_of "$1" "$2")
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}
wait_exit() {  # pid, seconds
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# make_log FILE COUNT: a valid log of COUNT copies of the worked two-disk game
# (116 bytes each), made by doubling.
make_log() {
  local file=$1 count=$2 have=1
  printf '2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n' >"$file"
  while [ $((have * 2)) -le "$count" ]; do
    cat "$file" "$file" >"$file.double" && mv "$file.double" "$file"
    have=$((have * 2))
  done
  [ "$have" -lt "$count" ] && head -c $(((count - have) * 116)) "$file" >>"$file"
  return 0
}

# Starts the game in the shared folder, answers "n=1", puts its window at $1 $2;
# sets started_pid and started_main. Its output goes to $work/pz.log. The
# words of the array pz_env, if set, go to env(1) before the program
# (LD_PRELOAD=...).
start_game() {
  # Started directly (env execs the game), so its pid is the one its windows carry.
  (cd "$work/run" && exec env ${pz_env[@]+"${pz_env[@]}"} "$pz") >>"$work/pz.log" 2>&1 &
  started_pid=$!
  local box
  box=$(wait_window_of "$started_pid" "$message_title" 60) || return 1
  xdotool windowfocus --sync "$box" 2>/dev/null
  xdotool key Return
  started_main=$(wait_window_of "$started_pid" "$main_title" 20) || return 1
  xdotool windowmove --sync "$started_main" "$1" "$2"
}

# Clicks view pixel (x, y) of window $1, raised first.
click() {
  local wx wy
  read -r wx wy < <(origin "$1")
  xdotool windowraise "$1"
  xdotool mousemove --sync $((wx + view_dx + $2)) $((wy + view_dy + $3)) click 1
  sleep 0.3
}
# Disk 1 stands alone on its peg, at level 1 (y 649); a peg is clicked high up.
move_disk() { click "$1" $((200 * $2 + 100)) 649; click "$1" $((200 * $3 + 100)) 300; }

# The two one-disk games of 3 moves (the best for one disk starts at 8), as
# the writer puts them on disk: 0 -> 2 -> 3 and 0 -> 1 -> 3.
first_record() { printf '1\r\n3\r\n1 . . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n'; }
second_record() { printf '1\r\n3\r\n1 . . .\r\n. 1 . .\r\n. . . 1\r\n3\r\n\r\n'; }

# No temporary file of a save is left in folder $1.
no_temporaries() { [ -z "$(find "$1" -maxdepth 1 -name '.record.txt.*' -print -quit)" ]; }

# check_log_whole LOG RECORDS WHAT: the log at LOG loads to its end with
# RECORDS game records (WHAT says which), and nothing of a save is left
# beside it: no temporary file, no file set aside or unsaved, no lock file.
check_log_whole() {
  local out
  out=$("$records" check "$1" | tail -n 1)
  check "the log loads to its end with $3 ($out)" \
    [ "$out" = "result: $2 game records passed; loading reached the end of the file" ]
  check "no temporary file is left" no_temporaries "$(dirname "$1")"
  check "no file was set aside or left unsaved, and no lock file is left" \
    [ -z "$(find "$(dirname "$1")" -maxdepth 1 -name "$(basename "$1").*" -print -quit)" ]
}
