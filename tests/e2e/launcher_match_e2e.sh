#!/usr/bin/env bash
# The running game matched to its launcher on X11: a dock or task bar pairs a
# window with a desktop entry when the window's WM_CLASS class is the entry's
# StartupWMClass (and shows a generic icon and a second entry when it is not).
# The desktop entry's StartupWMClass must be its id or the id's last part, and
# both windows of a start, the first "n=1" box and the main window, must carry
# it as their WM_CLASS class.
# Usage: launcher_match_e2e.sh BUILD_DIR
set -uo pipefail

e2e_name=launcher_match_e2e.sh
e2e_tools=xprop
# shellcheck source=x11_session.sh
source "$(dirname "$0")/x11_session.sh"

message_title='^4-Viv Azivo Zudov$'
entry="$(dirname "$0")/../../res/org.pzpuzzle.pz.desktop"
desktop_id=$(basename "$entry" .desktop)
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")
check "the desktop entry names a StartupWMClass" test -n "$wm_class"
check "StartupWMClass '$wm_class' is the desktop id or its last part" \
  test "$wm_class" = "$desktop_id" -o "$wm_class" = "${desktop_id##*.}"

# WM_CLASS(STRING) = "instance", "class": prints the class.
class_of() {
  xprop -id "$1" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\(.*\)"$/\1/p'
}

(cd "$work/run" && exec timeout 60 "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!
if box=$(wait_window "$message_title" 20); then
  got=$(class_of "$box")
  check "the first box's WM_CLASS class '$got' is StartupWMClass" test "$got" = "$wm_class"
  dismiss "$box" || fail "the first box did not close"
else
  fail "no first box"
fi
if main=$(wait_window '^Puzzle of 4-Viv Azivo Zudov$' 20); then
  got=$(class_of "$main")
  check "the main window's WM_CLASS class '$got' is StartupWMClass" test "$got" = "$wm_class"
  echo "  main window: $(xprop -id "$main" WM_CLASS)"
else
  fail "no main window"
fi
stop_pz

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "$failures failure(s)"
  exit 1
fi
echo "all launcher checks passed"
