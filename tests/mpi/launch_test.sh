#!/usr/bin/env bash
# How pz-solve tells a plain start from one by a launcher, whatever the
# launcher's make: by the PMIx or PMI settings it finds, then by what its MPI
# library makes of them. Launchers are played here by their settings alone:
# one of another MPI, whose job this library cannot join, starts each process
# alone, which pz-solve must refuse rather than solve once per process.
# Built without MPI, pz-solve runs alone under a launcher of one process and
# refuses the rest the same way.
# Usage: launch_test.sh PZ_SOLVE MPI|NO-MPI
set -euo pipefail
solve=$1 built=$2
one="exact search over 1 process"
[ "$built" = MPI ] || one="exact search"
fail() { echo "FAIL: $*" >&2; exit 1; }
# No launcher's settings from whatever runs this test.
plain=(env -u PMIX_RANK -u PMI_RANK -u PMI_SIZE -u OMPI_COMM_WORLD_SIZE)

first_line() { head -n 1 | cut -d'(' -f2 | cut -d, -f1; }

# A plain start: one process, without starting MPI, which would not fit in
# this address space.
[ "$(ulimit -v 60000 && "${plain[@]}" "$solve" 9 --quiet 2>/dev/null | first_line)" = "exact search" ] ||
  fail "a plain start is not one process alone within ulimit -v 60000"

# name|settings|status|first line's kind or message
while IFS='|' read -r name settings status expected; do
  [ -n "$name" ] || continue
  out=$(mktemp) err=$(mktemp)
  got=0
  # shellcheck disable=SC2086 # the settings are words
  "${plain[@]}" $settings "$solve" 9 --quiet >"$out" 2>"$err" || got=$?
  [ "$got" -eq "$status" ] || fail "$name: exited $got, not $status: $(cat "$err")"
  if [ "$status" -eq 0 ]; then
    [ "$(first_line <"$out")" = "$expected" ] || fail "$name: $(head -n 1 "$out")"
  else
    grep -q -- "$expected" "$err" || fail "$name: no message '$expected': $(cat "$err")"
    [ ! -s "$out" ] || fail "$name: printed $(head -n 1 "$out")"
  fi
  rm -f "$out" "$err"
  echo "ok: $name"
done <<CASES
a PMI launcher of one process|PMI_RANK=0 PMI_SIZE=1|0|$one
another MPI's PMI launcher, first of two|PMI_RANK=0 PMI_SIZE=2|2|each would solve alone
another MPI's PMI launcher, second of two|PMI_RANK=1 PMI_SIZE=2|2|each would solve alone
a PMIx launcher whose job cannot be reached|PMIX_RANK=1|2|each would solve alone
CASES
