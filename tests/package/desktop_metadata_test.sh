#!/usr/bin/env bash
# The desktop entry and the AppStream metainfo pass the validators a desktop
# uses, with no error and no warning (the metainfo even when pedantic); and the
# application icon is the same picture at every size a desktop asks for: the
# committed files are what res/draw_images.py draws, and the SVG, drawn by the
# SVG renderer desktops use, matches the PNG of each size from 64 px up.
# Usage: desktop_metadata_test.sh RES_DIR
set -uo pipefail
res=${1:?usage: desktop_metadata_test.sh RES_DIR}
for tool in desktop-file-validate appstreamcli python3 rsvg-convert compare identify; do
  command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

# desktop-file-validate prints only what is wrong: errors, warnings and hints.
out=$(desktop-file-validate "$res/org.pzpuzzle.pz.desktop" 2>&1); status=$?
if [ $status -eq 0 ] && ! grep -qiE 'error|warning' <<<"$out"; then
  echo "ok: desktop entry validates"
else
  echo "FAIL: desktop entry (status $status):"; echo "$out"; failures=$((failures + 1))
fi

# appstreamcli fails on errors and warnings alike; informational notes are
# printed but do not count. The game's metainfo, and the solver's.
for metainfo in org.pzpuzzle.pz.metainfo.xml org.pzpuzzle.pz_solve.metainfo.xml; do
  out=$(appstreamcli validate --pedantic --no-net --no-color "$res/$metainfo" 2>&1)
  status=$?
  if [ $status -eq 0 ] && ! grep -qE '^[EW]:' <<<"$out"; then
    echo "ok: $metainfo validates"
  else
    echo "FAIL: $metainfo (status $status):"; echo "$out"; failures=$((failures + 1))
  fi
  [ -n "$out" ] && echo "$out"
done

# The pictures as drawn now, beside the committed ones (when one differs:
# run draw_images.py and commit what it writes).
python3 "$res/draw_images.py" "$work/drawn" || { fail "draw_images.py"; exit 1; }
for file in $(cd "$work/drawn" && find . -type f | sort); do
  check "${file#./} is what draw_images.py draws" cmp -s "$work/drawn/$file" "$res/$file"
done
for size in 16 32 48 64 128 256; do
  got=$(identify -format '%wx%h' "$res/icons/pz-$size.png" 2>/dev/null)
  check "pz-$size.png is ${size}x$size (it is '$got')" test "$got" = "${size}x$size"
done
# Smoothed diagonal edges may differ a little between two renderers; a block,
# a letter's cell or a colour gone astray differs in far more than size/16
# pixels (a slight change of shade is the byte comparison's to find).
at_most() { awk -v n="$1" -v most="$2" 'BEGIN {exit !(n ~ /^[0-9]+$/ && n + 0 <= most)}'; }
for size in 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$res/icons/pz.svg" -o "$work/svg-$size.png"
  differing=$(compare -metric AE -fuzz 30% "$work/svg-$size.png" "$res/icons/pz-$size.png" \
    null: 2>&1)
  check "the SVG drawn at $size px is pz-$size.png ($differing pixels differ)" \
    at_most "$differing" $((size / 16))
done
exit $((failures > 0))
