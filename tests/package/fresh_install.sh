#!/usr/bin/env bash
# Each Debian package installed alone on a fresh Debian 12, as a user does it
# (apt-get install ./<package>.deb, recommended packages included), and its
# programs started there: a minimal system made by debootstrap from a Debian
# mirror, copied once for each package. The game must come up on an X display
# (a private Xvfb outside the fresh system, reached through its abstract
# socket) with its windows' class the desktop entry's StartupWMClass, and its
# system must hold no MPI package; pz-solve must solve alone and, when it
# brought mpirun, on two processes.
# Given the package pz of 1.0.0.1-1, which held pz-solve too, it also checks
# the way up from it: to both new packages, and to pz-solve alone.
# Needs root, debootstrap, Xvfb, xdotool, xprop and the network, so it is not
# one of the tests the build declares; run it by hand:
#   bash tests/package/fresh_install.sh BUILD_DIR [MIRROR [OLD_PZ_DEB]]
set -uo pipefail
build=$(cd "${1:?usage: fresh_install.sh BUILD_DIR [MIRROR [OLD_PZ_DEB]]}" && pwd) || exit 1
# The mirror this machine's own apt takes Debian from, unless one is given.
system_mirror() {
  { sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources
    sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' \
      /etc/apt/sources.list /etc/apt/sources.list.d/*.list
  } 2>/dev/null | grep -v -- '-security' | head -n 1
}
mirror=${2:-$(system_mirror)}
[ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources: give one"; exit 1; }
old_game=${3:-}
[ -z "$old_game" ] || [ -f "$old_game" ] || { echo "no package at $old_game"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "fresh_install.sh must run as root (chroot)"; exit 1; }
for tool in cpack debootstrap chroot Xvfb xdotool xprop; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
source_dir="$(dirname "${BASH_SOURCE[0]}")/../.."
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

work=$(mktemp -d)
xvfb_pid=""
mounted=()
cleanup() {
  local m
  for m in "${mounted[@]}"; do umount -l "$m" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { echo "cpack failed"; cat "$work/cpack.log"; exit 1; }
game=$(ls "$work"/out/pz_*.deb)
solver=$(ls "$work"/out/pz-solve_*.deb)

echo "debootstrap bookworm from $mirror ..."
debootstrap --variant=minbase bookworm "$work/base" "$mirror" >"$work/debootstrap.log" 2>&1 ||
  { echo "debootstrap failed"; tail -n 20 "$work/debootstrap.log"; exit 1; }
cp /etc/resolv.conf "$work/base/etc/resolv.conf"

# fresh NAME: root becomes a copy of the fresh system for one package, with
# /proc and /dev/shm (MPI's shared memory) mounted.
fresh() {
  root="$work/$1"
  cp -a "$work/base" "$root"
  mount -t proc proc "$root/proc" && mounted+=("$root/proc")
  mount -t tmpfs shm "$root/dev/shm" && mounted+=("$root/dev/shm")
}
# inside ROOT COMMAND...: runs a shell command in the fresh system as a clean login would.
inside() {
  local root=$1; shift
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive ${DISPLAY:+DISPLAY=$DISPLAY} bash -c "$*"
}
# apt_install ROOT WHAT DEB...: apt-get update and apt-get install ./DEB...
# in the fresh system, as one check named WHAT.
apt_install() {
  local root=$1 what=$2 deb names=() log
  shift 2
  for deb in "$@"; do
    cp "$deb" "$root/root/"
    names+=("./$(basename "$deb")")
  done
  log="$work/apt-${what//[^a-z0-9]/_}.log"
  inside "$root" "cd /root && apt-get update -q && apt-get install -y -q ${names[*]}" >"$log" 2>&1
  local status=$?
  check "$what (apt-get status $status)" test "$status" -eq 0
  [ "$status" -eq 0 ] || tail -n 20 "$log"
  echo "  $what: $(grep -E '^[0-9]+ upgraded, [0-9]+ newly installed' "$log")" \
    "$(grep -E '^(Need to get|After this operation)' "$log" | tr '\n' ' ')"
  return "$status"
}
install() {  # install ROOT DEB: the package alone on the fresh system
  apt_install "$1" "$(basename "$2") installs alone on a fresh Debian 12" "$2"
}

installed_version() {  # installed_version ROOT PACKAGE: empty when not installed
  inside "$1" "dpkg-query -W -f='\${db:Status-Abbrev}\${Version}' $2 2>/dev/null" |
    sed -n 's/^ii *//p'
}

# --- The game -------------------------------------------------------------------
fresh game
if install "$root" "$game"; then
  mpi=$(inside "$root" "dpkg-query -W -f='\${Package}\n'" | grep -iE 'mpi|pmix|hwloc')
  check "pz: the system holds no MPI package after the install" test -z "$mpi"
  [ -n "$mpi" ] && echo "  MPI packages: $mpi"
  check "pz: the other package did not come along" test -z "$(installed_version "$root" pz-solve)"
  out=$(inside "$root" "pz --version")
  check "pz --version prints 'pz 1.0.0.1'" test "$out" = "pz 1.0.0.1"
  out=$(inside "$root" "cd /root && pz-records best | head -n 1")
  check "pz-records best prints its table ('$out')" test "$out" = "n= 0:         0"

  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    read -r n <"$work/display" 2>/dev/null && [ -n "$n" ] && break
    sleep 0.1
  done
  export DISPLAY=":$n"
  # The game writes its process id where this script finds it, to end it by that id.
  inside "$root" 'cd /root && echo $$ >/root/pz.pid && exec pz' >"$work/pz.log" 2>&1 &
  started=$!
  box=""
  for _ in $(seq 200); do
    box=$(xdotool search --onlyvisible --name '^4-Viv Azivo Zudov$' 2>/dev/null | head -n1)
    [ -n "$box" ] && break
    sleep 0.1
  done
  check "pz comes up on the X display with its first box" test -n "$box"
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$source_dir/res/org.pzpuzzle.pz.desktop")
  installed_class=$(inside "$root" \
    "sed -n 's/^StartupWMClass=//p' /usr/share/applications/org.pzpuzzle.pz.desktop")
  check "the installed desktop entry's StartupWMClass is '$wm_class'" \
    test -n "$wm_class" -a "$installed_class" = "$wm_class"
  if [ -n "$box" ]; then
    got=$(xprop -id "$box" WM_CLASS)
    echo "  first box: $got"
    check "the box's WM_CLASS class is StartupWMClass" test "${got##*, }" = "\"$wm_class\""
    xdotool windowfocus --sync "$box" 2>/dev/null
    xdotool key Return
    main=""
    for _ in $(seq 100); do
      main=$(xdotool search --onlyvisible --name '^Puzzle of 4-Viv Azivo Zudov$' 2>/dev/null |
        head -n1)
      [ -n "$main" ] && break
      sleep 0.1
    done
    check "pz shows its main window" test -n "$main"
    [ -n "$main" ] && check "the main window's WM_CLASS class is StartupWMClass" \
      test "$(xprop -id "$main" WM_CLASS | sed 's/.*, //')" = "\"$wm_class\""
  fi
  pz_pid=$(cat "$root/root/pz.pid" 2>/dev/null)
  if [ -n "$pz_pid" ]; then
    kill "$pz_pid" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$pz_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pz_pid" 2>/dev/null
  fi
  wait "$started" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null; wait "$xvfb_pid" 2>/dev/null; xvfb_pid=""
  unset DISPLAY
fi

# --- The solver -----------------------------------------------------------------
fresh solver
if install "$root" "$solver"; then
  check "pz-solve: the other package did not come along" test -z "$(installed_version "$root" pz)"
  out=$(inside "$root" "cd /root && pz-solve 5 --quiet 2>/dev/null")
  check "pz-solve 5 --quiet prints the minimum 57 ('${out%%,*}')" test "${out%%,*}" = "n=5: 57 moves"
  if inside "$root" "command -v mpirun" >/dev/null; then
    out=$(inside "$root" "cd /root && mpirun --allow-run-as-root --oversubscribe -np 2 \
      pz-solve 8 --quiet 2>/dev/null")
    check "mpirun -np 2 pz-solve 8 --quiet prints the minimum 176 ('${out%%,*}')" \
      test "${out%%,*}" = "n=8: 176 moves"
  fi
fi

# --- Up from the one package that held the solver -----------------------------
owner() { inside "$1" "dpkg-query -S /usr/bin/pz-solve 2>/dev/null" | cut -d: -f1; }
if [ -n "$old_game" ]; then
  for way in both solver; do
    fresh "upgrade-$way"
    apt_install "$root" "the old $(basename "$old_game") installs" "$old_game" || continue
    if [ $way = both ]; then
      apt_install "$root" "both new packages install over it" "$game" "$solver" || continue
      check "the new pz is installed" \
        test "$(installed_version "$root" pz)" = "$(dpkg-deb -f "$game" Version)"
    else
      apt_install "$root" "pz-solve alone installs over it" "$solver" || continue
    fi
    check "after the $way upgrade, /usr/bin/pz-solve is pz-solve's ($(owner "$root"))" \
      test "$(owner "$root")" = pz-solve
    out=$(inside "$root" "cd /root && pz-solve 5 --quiet 2>/dev/null")
    check "and pz-solve 5 still prints 57" test "${out%%,*}" = "n=5: 57 moves"
  done
fi

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all fresh-install checks passed"
