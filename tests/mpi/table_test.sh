#!/usr/bin/env bash
# pz-solve run by mpirun on P processes of this machine against pz-solve run
# alone: the exact table to MAX must give the same minima, with every
# solution replayed (pz-solve replays each before it prints its row, and
# exits 0 only when every row replayed and equals the game's table), printed
# once, by the first process. Then one solve with its moves, without and
# with a checkpoint directory.
# Usage: table_test.sh PZ_SOLVE MPIEXEC P MAX
set -euo pipefail
solve=$1 mpiexec=$2 ranks=$3 max=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mpi=("$mpiexec" --oversubscribe --allow-run-as-root -np "$ranks")

"$solve" --table "$max" --threads 1 >"$work/alone" 2>/dev/null || fail "pz-solve --table $max alone exited $?"
status=0
"${mpi[@]}" "$solve" --table "$max" >"$work/ranks" 2>"$work/ranks.err" || status=$?
cat "$work/ranks"
[ "$status" -eq 0 ] || { cat "$work/ranks.err" >&2; fail "mpirun -np $ranks pz-solve --table $max exited $status"; }
# The rows: n and the minimum, 1 to MAX, once each.
rows() { awk '$1 ~ /^[0-9]+$/ { print $1, $2 }' "$1"; }
[ "$(rows "$work/ranks" | wc -l)" -eq "$max" ] || fail "expected $max rows, printed once"
diff <(rows "$work/alone") <(rows "$work/ranks") || fail "minima differ from the single process"
grep -q "SOLUTION DOES NOT REPLAY" "$work/ranks" && fail "a solution does not replay"
grep -qx "processes: $ranks; .*" "$work/ranks" || fail "the table does not say it ran on $ranks processes"

# One solve with its moves: a first line, then one line a move, printed once.
"${mpi[@]}" "$solve" 9 >"$work/nine" 2>/dev/null || fail "mpirun pz-solve 9 exited $?"
head -n 1 "$work/nine" | grep -qx "n=9: 253 moves, the proven minimum (exact search over $ranks process.*" ||
  fail "unexpected first line: $(head -n 1 "$work/nine")"
[ "$(wc -l <"$work/nine")" -eq 254 ] || fail "expected 253 move lines after the first"

# With --checkpoint: the same solve, each process keeping its share of the
# layer states in DIR; nothing is left of them once the solve is done.
"${mpi[@]}" "$solve" 9 --checkpoint "$work/cp" >"$work/cp.out" 2>"$work/cp.err" ||
  { cat "$work/cp.err" >&2; fail "mpirun pz-solve 9 --checkpoint exited $?"; }
head -n 1 "$work/cp.out" | grep -qx "n=9: 253 moves, the proven minimum (exact search by slices over $ranks process.*" ||
  fail "unexpected first line with --checkpoint: $(head -n 1 "$work/cp.out")"
[ "$(wc -l <"$work/cp.out")" -eq 254 ] || fail "expected 253 move lines after the first with --checkpoint"
ls "$work/cp" | grep -q '\.layer' && fail "layer states left behind: $(ls "$work/cp")"
echo "P=$ranks: the table to $max equals the single process's"
