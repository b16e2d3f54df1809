#!/usr/bin/env bash
# The Debian package as a player gets it: built by CPack from the build folder
# (into a scratch folder), checked by lintian (no error, no warning), its
# control data and file list inspected, then unpacked with dpkg-deb and its
# programs run from there. The game answers --version and --help without a display.
# Usage: deb_test.sh BUILD_DIR
set -uo pipefail
build=$(cd "${1:?usage: deb_test.sh BUILD_DIR}" && pwd) || exit 1
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

(cd "$build" && cpack -G DEB -B "$work/out") >"$work/cpack.log" 2>&1 ||
  { echo "cpack failed"; cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb="$work/out/pz_${version}-1_amd64.deb"
[ "$version" = 1.0.0.1 ] || fail "package version is '$version'"
[ -f "$deb" ] || { fail "no $(basename "$deb")"; ls "$work/out"; exit 1; }
pass "built $(basename "$deb")"

# --- Control data ------------------------------------------------------------
info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
check "package name pz" test "$(field Package)" = pz
check "version 1.0.0.1, first packaging" test "$(field Version)" = 1.0.0.1-1
check "architecture amd64" test "$(field Architecture)" = amd64
check "section games" test "$(field Section)" = games
depends=$(field Depends)
# Computed by dpkg-shlibdeps: versioned entries for the Qt and C++ libraries.
check "depends on Qt's widget library, versioned" \
  grep -qE 'libqt6widgets6 \(>= [0-9.]+\)' <<<"$depends"
check "depends on the C++ runtime" grep -q 'libstdc++6' <<<"$depends"
check "a short description" test -n "$(field Description | head -n1)"
long_lines=$(field Description | tail -n +2 | grep -c '^ ')
check "a long description of several lines" test "$long_lines" -ge 3
for program in pz pz-records pz-solve; do
  check "the description names $program" grep -qw -- "$program" <<<"$(field Description)"
done
# Qt's X11 platform plugin, which the game loads on an X display, comes with
# a package the game depends on; nothing recommended stands in for it.
xcb_plugin=$(dpkg -S 'platforms/libqxcb.so' 2>/dev/null | cut -d: -f1 | head -n1)
check "the X11 platform plugin's package ($xcb_plugin) is a dependency" \
  grep -qE "(^|, )$xcb_plugin( |,|$)" <<<"$depends"
check "no recommended package claims to be the X11 plugin" \
  test -z "$(grep -o 'qt6-qpa-plugins' <<<"$(field Recommends)")"
check "a maintainer" test -n "$(field Maintainer)"
echo "$info" | sed -n '/Package:/,$p' | sed 's/^/  /'

# --- lintian ---------------------------------------------------------------------
# Errors and warnings fail; the overrides the package carries say why they do not apply.
lint=$(lintian --show-overrides "$deb" 2>&1 | grep -v 'running with root privileges')
echo "$lint" | sed 's/^/  lintian: /'
check "lintian: no error and no warning" test -z "$(grep -E '^[EW]: ' <<<"$lint")"

# --- File list -----------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/files"
for path in /usr/bin/pz /usr/bin/pz-records /usr/bin/pz-solve \
            /usr/share/applications/org.pzpuzzle.pz.desktop \
            /usr/share/metainfo/org.pzpuzzle.pz.metainfo.xml \
            /usr/share/icons/hicolor/16x16/apps/org.pzpuzzle.pz.png \
            /usr/share/icons/hicolor/32x32/apps/org.pzpuzzle.pz.png \
            /usr/share/icons/hicolor/48x48/apps/org.pzpuzzle.pz.png \
            /usr/share/man/man6/pz.6.gz /usr/share/man/man6/pz-records.6.gz \
            /usr/share/man/man6/pz-solve.6.gz \
            /usr/share/doc/pz/copyright /usr/share/doc/pz/changelog.Debian.gz; do
  check "holds $path" grep -qxF "$path" "$work/files"
done
strays=$(grep -v '^/usr/' "$work/files" | grep -vx '/' || true)
check "installs nothing outside /usr" test -z "$strays"

# --- Unpacked and run -------------------------------------------------------------
root="$work/root"
dpkg-deb -x "$deb" "$root" || { fail "dpkg-deb -x"; exit 1; }
check "the copyright file is in the machine-readable format" grep -qx \
  'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$root/usr/share/doc/pz/copyright"
check "the changelog's first entry is this version" grep -q '^pz (1.0.0.1-1) ' \
  <<<"$(gzip -dc "$root/usr/share/doc/pz/changelog.Debian.gz")"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/pz" --version); status=$?
check "pz --version prints 'pz 1.0.0.1' without a display" test "$status:$out" = "0:pz 1.0.0.1"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/pz" --help); status=$?
check "pz --help prints its usage and exits 0" \
  test "$status" -eq 0 -a "${out%%$'\n'*}" = "Usage: pz [FILE]"
mkdir -p "$work/run"
printf '1\r\n4\r\n1 . . .\r\n. 1 . .\r\n. . 1 .\r\n. . . 1\r\n3\r\n\r\n' >"$work/run/record.txt"
out=$(cd "$work/run" && "$root/usr/bin/pz-records" best); status=$?
check "pz-records best exits 0" test "$status" -eq 0
check "pz-records best prints 33 rows" test "$(wc -l <<<"$out")" -eq 33
check "and reads record.txt in the working directory (row 1 = 3)" \
  grep -qx 'n= 1:         3' <<<"$out"
man_has_exit_status() { gzip -dc "$root/usr/share/man/man6/$1.gz" | grep -q '^\.SH EXIT STATUS'; }
check "the man page pz(6) is readable" man_has_exit_status pz.6
check "the man page pz-records(6) is readable" man_has_exit_status pz-records.6
check "the man page pz-solve(6) is readable" man_has_exit_status pz-solve.6
out=$("$root/usr/bin/pz-solve" 5 --quiet); status=$?
check "pz-solve 5 --quiet prints the minimum 57" test "$status:${out%%,*}" = "0:n=5: 57 moves"
check "and says it is proven" grep -q 'the proven minimum' <<<"$out"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "all package checks passed"
