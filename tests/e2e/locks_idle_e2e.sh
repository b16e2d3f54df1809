#!/usr/bin/env bash
# The lock panes and the idle game, on their own X server. Scroll Lock is given
# a modifier to lock first (the usual X keymap gives it none, so its pane could
# never light), and Caps Lock is switched on before the game starts. Then:
# CAP shows from the start; the idle game, its window mapped, makes next to no
# context switches in 10 s (no timer, no polling); Caps Lock off blanks the
# CAP pane, Scroll Lock on lights the last pane, and back again gives the
# same pictures. Prints the context switches counted.
# Usage: locks_idle_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=locks_idle_e2e.sh
e2e_tools="convert compare xmodmap"
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

main_title='^Puzzle of 4-Viv Azivo Zudov$'
message_title='^4-Viv Azivo Zudov$'
idle_seconds=10
idle_allowed=10  # a handful of stray wake-ups; a 250 ms timer alone would make 40

# Voluntary and involuntary context switches of all threads of process $1.
context_switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches:/ {n += $2} END {print n + 0}'
}
# The status bar's right end, where the CAP, NUM and SCRL panes are, into file $1.
panes() { import -window root -crop "$strip" +repage "$work/$1.png" 2>/dev/null; }
# The columns "left right" of the strip where pictures $1 and $2 differ, or nothing.
changed_columns() {
  compare "$work/$1.png" "$work/$2.png" -compose src -highlight-color black \
    -lowlight-color white "$work/diff.png" 2>/dev/null
  convert "$work/diff.png" -negate -trim -format '%X %w' info: 2>/dev/null |
    awk '$2 > 0 && $2 < 1000 {sub(/^\+/, "", $1); print $1, $1 + $2 - 1}'
}
same() { [ "$(compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | cut -d' ' -f1)" = 0 ]; }
key() { xdotool key "$1"; sleep 0.8; }

# Scroll Lock locks Mod3, as on keyboards whose keymap gives it a modifier.
xmodmap -e 'add mod3 = Scroll_Lock'
check "Scroll Lock has a modifier to lock" grep -q 'Scroll_Lock' <<<"$(xmodmap -pm | grep '^mod3')"
key Caps_Lock

(cd "$work/run" && exec "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!
if box=$(wait_window "$message_title" 20); then dismiss "$box"; fi
main=$(wait_window "$main_title" 20) || { fail "main window never shown"; cat "$work/pz.log"; exit 1; }
read -r win_x win_y < <(origin "$main")
read -r win_w win_h < <(xwininfo -id "$main" | awk '/^  Width:/ {w=$2} /^  Height:/ {h=$2}
                                                   END {print w, h}')
strip="200x22+$((win_x + win_w - 200))+$((win_y + win_h - 23))"
sleep 2  # the window settles: its size is looked at again once after a second

# --- At rest ---------------------------------------------------------------------
before=$(context_switches "$pz_pid")
sleep "$idle_seconds"
after=$(context_switches "$pz_pid")
idle=$((after - before))
echo "  context switches of the idle game in ${idle_seconds} s: $idle"
check "the idle game makes no wake-ups of its own ($idle in ${idle_seconds} s)" \
  test "$idle" -le "$idle_allowed"

# --- The lock panes --------------------------------------------------------------
panes caps_at_start
key Caps_Lock; panes all_off
key Scroll_Lock; panes scroll_on
key Scroll_Lock; panes all_off_again
key Caps_Lock; panes caps_again
import -window root "$build/locks_idle_e2e.png" 2>/dev/null

caps=$(changed_columns caps_at_start all_off)
scroll=$(changed_columns all_off scroll_on)
echo "  strip columns changed by Caps Lock: ${caps:-none}; by Scroll Lock: ${scroll:-none}"
check "Caps Lock on before the start: a pane shows it" test -n "$caps"
check "Scroll Lock on: a pane shows it" test -n "$scroll"
if [ -n "$caps" ] && [ -n "$scroll" ]; then
  read -r caps_left caps_right <<<"$caps"
  read -r scroll_left scroll_right <<<"$scroll"
  # CAP is the first of the three panes, SCRL the last, NUM between them.
  check "CAP lights in the first lock pane, SCRL in the last" \
    test $((scroll_left - caps_right)) -ge 20 -a "$scroll_right" -ge 150
fi
check "Scroll Lock off again: the panes are blank as before" same all_off all_off_again
check "Caps Lock on again: the CAP pane as at the start" same caps_at_start caps_again

if [ "$failures" -ne 0 ]; then
  echo "screenshot: $build/locks_idle_e2e.png"
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all lock and idle checks passed"
