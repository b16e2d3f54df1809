#!/usr/bin/env bash
# The running game matched to its launcher on Wayland: a compositor pairs a
# window with a desktop entry by the app id the window gives, which must be
# the entry's id. The game starts on a headless weston of its own (Wayland
# alone, no X display, the program's own platform choice), and weston's log of
# the requests it receives shows every window the game made, its title and
# its app id. The first "n=1" box is such a window; the test then ends the
# game with SIGTERM, and any window that opens after that is checked too.
# Exits 77 (skipped) with the reason where weston or Qt's Wayland plugin is
# missing, or weston does not start.
# Usage: wayland_app_id_e2e.sh BUILD_DIR
set -uo pipefail

build=$(cd "${1:?usage: wayland_app_id_e2e.sh BUILD_DIR}" && pwd) || exit 1
pz="$build/app/pz"
[ -x "$pz" ] || { echo "no program at $pz"; exit 1; }
skip() { echo "SKIPPED: $*"; exit 77; }
command -v weston >/dev/null || skip "no weston (Debian package weston)"
plugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null)
ls "$plugins"/platforms/libqwayland-*.so >/dev/null 2>&1 ||
  skip "no Qt Wayland platform plugin in '$plugins' (Debian package qt6-wayland)"

# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
entry="$(dirname "$0")/../../res/org.pzpuzzle.pz.desktop"
desktop_id=$(basename "$entry" .desktop)

work=$(mktemp -d)
weston_pid=""
pz_pid=""
cleanup() {
  [ -n "$pz_pid" ] && kill "$pz_pid" 2>/dev/null
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A runtime folder of its own (the sockets live there) and a socket name no
# other test uses. kiosk-shell starts no clients of its own, so every
# xdg_toplevel in the log is the game's.
mkdir -m 700 "$work/runtime"
mkdir -p "$work/run" "$work/config"
export XDG_RUNTIME_DIR="$work/runtime"
socket="pz-test-$$"
log="$work/weston.log"
WAYLAND_DEBUG=server weston --backend=headless-backend.so --shell=kiosk-shell.so \
  --socket="$socket" --idle-time=0 --no-config >"$log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
  [ -S "$XDG_RUNTIME_DIR/$socket" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.1
done
if [ ! -S "$XDG_RUNTIME_DIR/$socket" ]; then
  echo "--- weston"; tail -n 20 "$log"
  skip "weston did not start"
fi

# toplevels: one line "id|title|app id" for each xdg_toplevel made, in order.
toplevels() {
  awk '
    match($0, /get_toplevel\(new id xdg_toplevel@[0-9]+\)/) {
      id = substr($0, RSTART, RLENGTH); sub(/.*@/, "", id); sub(/\)/, "", id)
      order[++n] = id; title[n] = ""; app[n] = ""; at[id] = n
    }
    match($0, /xdg_toplevel@[0-9]+\.set_(title|app_id)\(".*"\)/) {
      call = substr($0, RSTART, RLENGTH)
      id = call; sub(/^xdg_toplevel@/, "", id); sub(/\..*/, "", id)
      value = call; sub(/^[^"]*"/, "", value); sub(/"\)$/, "", value)
      if (id in at) { if (call ~ /set_title/) title[at[id]] = value; else app[at[id]] = value }
    }
    END { for (i = 1; i <= n; ++i) print order[i] "|" title[i] "|" app[i] }' "$log"
}
# Waits up to $1 seconds for a toplevel titled $2 that has its app id.
wait_toplevel() {
  local deadline=$((SECONDS + $1))
  while [ $SECONDS -lt $deadline ]; do
    toplevels | awk -F'|' -v t="$2" '$2 == t && $3 != "" {found = 1} END {exit !found}' &&
      return 0
    kill -0 "$pz_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

(cd "$work/run" && exec env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DISPLAY="$socket" \
  XDG_SESSION_TYPE=wayland XDG_CONFIG_HOME="$work/config" "$pz") >"$work/pz.log" 2>&1 &
pz_pid=$!
check "the first box opens on Wayland with an app id" wait_toplevel 20 "4-Viv Azivo Zudov"
# The game's end is not what this test is about: what is still running after
# five seconds is killed.
kill -TERM "$pz_pid" 2>/dev/null
for _ in $(seq 50); do kill -0 "$pz_pid" 2>/dev/null || break; sleep 0.1; done
kill -KILL "$pz_pid" 2>/dev/null; wait "$pz_pid" 2>/dev/null; pz_pid=""

windows=$(toplevels)
echo "$windows" | sed 's/^/  window: /'
check "the game made at least one window" test -n "$windows"
wrong=$(awk -F'|' -v id="$desktop_id" '$3 != id' <<<"$windows")
check "every window's app id is the desktop id $desktop_id" test -z "$wrong"

if [ "$failures" -ne 0 ]; then
  echo "--- program output"; cat "$work/pz.log"
  echo "--- weston, the game's shell requests"; grep -E 'xdg_(surface|toplevel)' "$log" | head -n 40
  echo "$failures failure(s)"
  exit 1
fi
echo "all Wayland checks passed"
