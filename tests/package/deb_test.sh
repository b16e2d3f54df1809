#!/usr/bin/env bash
# The two Debian packages as a player gets them: the game, pz (with
# pz-records), and the solver, pz-solve, each built by CPack from the build
# folder (into a scratch folder), checked by lintian (no error, no warning),
# their control data and file lists inspected, then each unpacked on its own
# with dpkg-deb and its programs run from there. The game package must not
# bring MPI; apt must accept each package alone; and a software centre's
# catalogue built from the unpacked game by `appstreamcli compose` must list
# the game with its icon. The game answers --version and --help without a display.
# Usage: deb_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd) || exit 1
for tool in cpack dpkg-deb dpkg-shlibdeps lintian readelf apt-get appstreamcli \
            desktop-file-validate identify; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { echo "cpack failed"; cat "$work/cpack.log"; exit 1; }
setting() { sed -n "s/^set($1 \"\(.*\)\")$/\1/p" "$build/CPackConfig.cmake"; }
version=$(setting CPACK_PACKAGE_VERSION)-$(setting CPACK_DEBIAN_PACKAGE_RELEASE)
[ "${version%-*}" = 1.0.0.1 ] || fail "package version is '$version'"
game="$work/out/pz_${version}_amd64.deb"
solver="$work/out/pz-solve_${version}_amd64.deb"
for deb in "$game" "$solver"; do
  [ -f "$deb" ] || { fail "no $(basename "$deb")"; ls "$work/out"; exit 1; }
  pass "built $(basename "$deb")"
done
built=$(cd "$work/out" && ls -1 ./*.deb | wc -l)
check "exactly two packages, nothing left in a third" test "$built" -eq 2

# --- Control data ------------------------------------------------------------
field() { dpkg-deb -f "$1" "$2"; }
# The fields both packages share; $1 the package file, $2 its name.
common_control() {
  local deb=$1 name=$2 depends long_lines
  check "$name: package name $name" test "$(field "$deb" Package)" = "$name"
  check "$name: version $version" test "$(field "$deb" Version)" = "$version"
  check "$name: built from the source pz" test "$(field "$deb" Source)" = pz
  check "$name: architecture amd64" test "$(field "$deb" Architecture)" = amd64
  check "$name: section games" test "$(field "$deb" Section)" = games
  depends=$(field "$deb" Depends)
  check "$name: depends on the C++ runtime" grep -q 'libstdc++6' <<<"$depends"
  check "$name: a short description" test -n "$(field "$deb" Description | head -n1)"
  long_lines=$(field "$deb" Description | tail -n +2 | grep -c '^ ')
  check "$name: a long description of several lines" test "$long_lines" -ge 3
  check "$name: a maintainer" test -n "$(field "$deb" Maintainer)"
  dpkg-deb -I "$deb" | sed -n '/Architecture:/,$p' | sed "s/^/  $name: /"
}
common_control "$game" pz
common_control "$solver" pz-solve
game_depends=$(field "$game" Depends)
# Computed by dpkg-shlibdeps: versioned entries for the Qt libraries.
check "pz: depends on Qt's widget library, versioned" \
  grep -qE 'libqt6widgets6 \(>= [0-9.]+\)' <<<"$game_depends"
for program in pz pz-records; do
  check "pz: the description names $program" grep -qw -- "$program" <<<"$(field "$game" Description)"
done
check "pz: the description says where pz-solve is" \
  grep -qw -- pz-solve <<<"$(field "$game" Description)"
check "pz-solve: the description names pz-solve" \
  grep -qw -- pz-solve <<<"$(field "$solver" Description)"
# Qt's X11 platform plugin, which the game loads on an X display, comes with
# a package the game depends on; nothing recommended stands in for it.
xcb_plugin=$(dpkg -S 'platforms/libqxcb.so' 2>/dev/null | cut -d: -f1 | head -n1)
check "pz: the X11 platform plugin's package ($xcb_plugin) is a dependency" \
  grep -qE "(^|, )$xcb_plugin( |,|$)" <<<"$game_depends"
check "pz: no recommended package claims to be the X11 plugin" \
  test -z "$(grep -o 'qt6-qpa-plugins' <<<"$(field "$game" Recommends)")"
# Neither package needs the other: each is installed alone.
relations() { for f in Depends Pre-Depends Recommends; do field "$1" "$f"; done; }
check "pz: depends on nothing of pz-solve" test -z "$(relations "$game" | grep -w 'pz-solve')"
check "pz-solve: depends on nothing of pz" test -z "$(relations "$solver" | grep -wE 'pz( |,|$)')"
# The game's package brings no MPI, in what it names or in what its programs load.
check "pz: names no MPI package in any relation" \
  test -z "$(relations "$game" | grep -iE 'mpi|pmix|hwloc')"
# Until 1.0.0.1-1 pz held pz-solve: the solver takes its files over from there.
check "pz-solve: breaks and replaces the pz that held pz-solve" \
  test "$(field "$solver" Breaks):$(field "$solver" Replaces)" = "pz (<< 1.0.0.1-2):pz (<< 1.0.0.1-2)"

# --- lintian ---------------------------------------------------------------------
# Errors and warnings fail; the overrides the packages carry say why they do not apply.
for deb in "$game" "$solver"; do
  name=$(field "$deb" Package)
  lint=$(lintian --show-overrides "$deb" 2>&1 | grep -v 'running with root privileges')
  echo "$lint" | sed "s/^/  lintian $name: /"
  check "$name: lintian: no error and no warning" test -z "$(grep -E '^[EW]: ' <<<"$lint")"
done

# --- File lists -----------------------------------------------------------------
files() { dpkg-deb -c "$1" | awk '{print $NF}' | sed 's|^\./|/|' | grep -v '/$'; }
files "$game" >"$work/game.files"
files "$solver" >"$work/solver.files"
for path in /usr/bin/pz /usr/bin/pz-records \
            /usr/share/applications/org.pzpuzzle.pz.desktop \
            /usr/share/metainfo/org.pzpuzzle.pz.metainfo.xml \
            /usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/org.pzpuzzle.pz.png \
            /usr/share/icons/hicolor/scalable/apps/org.pzpuzzle.pz.svg \
            /usr/share/man/man6/pz.6.gz /usr/share/man/man6/pz-records.6.gz \
            /usr/share/doc/pz/copyright /usr/share/doc/pz/changelog.Debian.gz; do
  check "pz: holds $path" grep -qxF "$path" "$work/game.files"
done
for path in /usr/bin/pz-solve /usr/share/man/man6/pz-solve.6.gz \
            /usr/share/metainfo/org.pzpuzzle.pz_solve.metainfo.xml \
            /usr/share/doc/pz-solve/copyright /usr/share/doc/pz-solve/changelog.Debian.gz; do
  check "pz-solve: holds $path" grep -qxF "$path" "$work/solver.files"
done
check "pz: holds no file of pz-solve's" test -z "$(grep -E '/pz-solve' "$work/game.files")"
both=$(sort "$work/game.files" "$work/solver.files" | uniq -d)
check "no file is in both packages (they install side by side)" test -z "$both"
strays=$(cat "$work/game.files" "$work/solver.files" | grep -v '^/usr/' || true)
check "installs nothing outside /usr" test -z "$strays"

# --- Installable alone ---------------------------------------------------------
# apt's plan for one package on this system, without the other and without
# what it only recommends; a plan changes nothing, so it takes no lock.
plan() { apt-get install --simulate -o Debug::NoLocking=1 --no-install-recommends "$1" 2>&1; }
for deb in "$game" "$solver"; do
  name=$(field "$deb" Package)
  other=pz-solve; [ "$name" = pz-solve ] && other=pz
  out=$(plan "$deb"); status=$?
  check "$name: apt installs it alone (status $status)" \
    test "$status" -eq 0 -a -n "$(grep -E "^Inst $name " <<<"$out")"
  check "$name: apt's plan brings no $other" test -z "$(grep -E "^Inst $other " <<<"$out")"
  [ "$status" -eq 0 ] || echo "$out" | tail -n 15 | sed "s/^/  apt $name: /"
done

# --- Unpacked and run -------------------------------------------------------------
game_root="$work/game"
solver_root="$work/solver"
dpkg-deb -x "$game" "$game_root" || { fail "dpkg-deb -x pz"; exit 1; }
dpkg-deb -x "$solver" "$solver_root" || { fail "dpkg-deb -x pz-solve"; exit 1; }
for root in "$game_root" "$solver_root"; do
  doc=$(ls "$root/usr/share/doc")
  check "$doc: the copyright file is in the machine-readable format" grep -qx \
    'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$root/usr/share/doc/$doc/copyright"
  check "$doc: the changelog's first entry is this version" \
    test "$(gzip -dc "$root/usr/share/doc/$doc/changelog.Debian.gz" | head -n1 | cut -d' ' -f1,2)" \
      = "pz ($version)"
done
needs_mpi() { readelf -d "$1" | grep NEEDED | grep -iE 'mpi|pmix|hwloc'; }
for program in pz pz-records; do
  check "pz: $program loads no MPI library" test -z "$(needs_mpi "$game_root/usr/bin/$program")"
done
if [ -n "$(needs_mpi "$solver_root/usr/bin/pz-solve")" ]; then
  check "pz-solve, built with MPI: depends on Open MPI's library" \
    grep -q 'libopenmpi' <<<"$(field "$solver" Depends)"
  check "pz-solve, built with MPI: recommends mpirun's package" \
    grep -qw 'openmpi-bin' <<<"$(field "$solver" Recommends)"
fi
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$game_root/usr/bin/pz" --version); status=$?
check "pz --version prints 'pz 1.0.0.1' without a display" test "$status:$out" = "0:pz 1.0.0.1"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$game_root/usr/bin/pz" --help); status=$?
check "pz --help prints its usage and exits 0" \
  test "$status" -eq 0 -a "${out%%$'\n'*}" = "Usage: pz [FILE]"
mkdir -p "$work/run"
printf '1\r\n4\r\n1 . . .\r\n. 1 . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n' >"$work/run/record.txt"
out=$(cd "$work/run" && "$game_root/usr/bin/pz-records" best); status=$?
check "pz-records best exits 0" test "$status" -eq 0
check "pz-records best prints 33 rows" test "$(wc -l <<<"$out")" -eq 33
check "and reads record.txt in the working directory (row 1 = 3)" \
  grep -qx 'n= 1:         3' <<<"$out"
man_has_exit_status() { gzip -dc "$1" | grep -q '^\.SH EXIT STATUS'; }
check "the man page pz(6) is readable" man_has_exit_status "$game_root/usr/share/man/man6/pz.6.gz"
check "the man page pz-records(6) is readable" \
  man_has_exit_status "$game_root/usr/share/man/man6/pz-records.6.gz"
check "the man page pz-solve(6) is readable" \
  man_has_exit_status "$solver_root/usr/share/man/man6/pz-solve.6.gz"
out=$("$solver_root/usr/bin/pz-solve" 5 --quiet); status=$?
check "pz-solve 5 --quiet prints the minimum 57" test "$status:${out%%,*}" = "0:n=5: 57 moves"
check "and says it is proven" grep -q 'the proven minimum' <<<"$out"

# --- Desktop data as installed ------------------------------------------------------
share="$game_root/usr/share"
out=$(desktop-file-validate "$share/applications/org.pzpuzzle.pz.desktop" 2>&1); status=$?
check "the installed desktop entry validates" test "$status" -eq 0 -a -z "$out"
[ -n "$out" ] && echo "$out" | sed 's/^/  desktop-file-validate: /'
for metainfo in "$share"/metainfo/org.pzpuzzle.pz.metainfo.xml \
                "$solver_root"/usr/share/metainfo/org.pzpuzzle.pz_solve.metainfo.xml; do
  out=$(appstreamcli validate --pedantic --no-net --no-color "$metainfo" 2>&1); status=$?
  check "the installed $(basename "$metainfo") validates, pedantic" test "$status" -eq 0
  echo "$out" | sed 's/^/  appstreamcli validate: /'
done
# Each PNG is as large as the folder of the theme it lies in says.
for png in "$share"/icons/hicolor/*/apps/org.pzpuzzle.pz.png; do
  folder=$(basename "$(dirname "$(dirname "$png")")")
  check "the icon in $folder is ${folder}" test "$(identify -format '%wx%h' "$png")" = "$folder"
done
# A software centre's catalogue from the unpacked game: the game listed, with
# an icon at 64 and at 128 px, and no problem reported.
out=$(appstreamcli compose --no-net --no-color --print-report=full --origin=pz \
  --result-root="$work/catalogue" "$game_root" 2>&1); status=$?
echo "$out" | sed 's/^/  appstreamcli compose: /'
check "appstreamcli compose succeeds over the game" test "$status" -eq 0
catalogue=$(gzip -dc "$work/catalogue"/usr/share/swcatalog/xml/pz.xml.gz 2>/dev/null)
check "the catalogue lists the game" grep -q '<id>org.pzpuzzle.pz</id>' <<<"$catalogue"
check "the catalogue says how the game is started" \
  grep -q '<launchable type="desktop-id">org.pzpuzzle.pz.desktop</launchable>' <<<"$catalogue"
for size in 64 128; do
  check "the catalogue lists its icon at $size px" grep -q \
    "<icon type=\"cached\" width=\"$size\" height=\"$size\">org.pzpuzzle.pz.png</icon>" \
    <<<"$catalogue"
  icon="$work/catalogue/usr/share/swcatalog/icons/pz/${size}x$size/org.pzpuzzle.pz.png"
  check "and the catalogue's icons hold it at ${size}x$size" \
    test "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x$size"
done
check "the catalogue rates its content (OARS)" grep -q '<content_rating type="oars-1' <<<"$catalogue"
check "the catalogue lists this release" grep -q "<release [^>]*version=\"${version%-*}\"" \
  <<<"$catalogue"
for program in pz pz-records; do
  check "the catalogue says the game provides $program" \
    grep -q "<binary>$program</binary>" <<<"$catalogue"
done
# The solver's catalogue: a console program, found by the command it provides.
out=$(appstreamcli compose --no-net --no-color --print-report=full --origin=pz-solve \
  --result-root="$work/solver-catalogue" "$solver_root" 2>&1); status=$?
echo "$out" | sed 's/^/  appstreamcli compose: /'
check "appstreamcli compose succeeds over the solver" test "$status" -eq 0
catalogue=$(gzip -dc "$work/solver-catalogue"/usr/share/swcatalog/xml/pz-solve.xml.gz 2>/dev/null)
check "the solver's catalogue lists pz-solve as a console program" \
  grep -q '<component type="console-application">' <<<"$catalogue"
check "and says it provides pz-solve" grep -q '<binary>pz-solve</binary>' <<<"$catalogue"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all package checks passed"
