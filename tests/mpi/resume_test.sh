#!/usr/bin/env bash
# pz-solve under mpirun on P processes with --checkpoint, stopped by SIGINT
# to mpirun once the first search's results are kept (every process stops
# after its current layer and writes its share of the layer state, status
# 9), then the same command again: it resumes and gives the moves of
# pz-solve run alone. Then one share removed: the set is refused (status 5)
# with a message that says so.
# Usage: resume_test.sh PZ_SOLVE MPIEXEC P N
set -euo pipefail
solve=$1 mpiexec=$2 ranks=$3 n=$4
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
mpi=("$mpiexec" --oversubscribe --allow-run-as-root -np "$ranks")
run=("${mpi[@]}" "$solve" "$n" --checkpoint "$work/cp")

# Alone, by the same slices as the processes (a checkpoint directory asks for them).
"$solve" "$n" --threads 1 --checkpoint "$work/alone-cp" >"$work/alone" 2>/dev/null ||
  fail "pz-solve $n alone exited $?"

# Started in the background and stopped by SIGINT once a first search's
# results are kept; the status of mpirun is left in $status.
stop_after_first_search() {
  "${run[@]}" >"$work/stopped" 2>"$work/stopped.err" &
  pid=$!
  for _ in $(seq 3000); do
    ls "$work/cp" 2>/dev/null | grep -q '\.dist$' && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -INT "$pid" 2>/dev/null || true
  status=0
  wait "$pid" || status=$?
  pid=
}
stop_after_first_search
[ "$status" -ne 0 ] || fail "the run ended before the signal stopped it; try a larger N"
grep -q "stopped by a signal" "$work/stopped.err" ||
  { cat "$work/stopped.err" >&2; fail "no stop message (status $status)"; }
shares=$(ls "$work/cp" | grep -c "\.layer\.r[0-9]*of$ranks\$" || true)
[ "$ranks" -eq 1 ] && shares=$(ls "$work/cp" | grep -c '\.layer$' || true)
[ "$shares" -eq "$ranks" ] || fail "expected $ranks shares of a layer state, found: $(ls "$work/cp")"

# The same command resumes from that layer and ends as the single process does.
status=0
"${run[@]}" >"$work/resumed" 2>"$work/resumed.err" || status=$?
[ "$status" -eq 0 ] || { cat "$work/resumed.err" >&2; fail "the resumed run exited $status"; }
grep -q "resumed at layer" "$work/resumed.err" || fail "the run did not resume from a layer state"
head -n 1 "$work/resumed" | grep -q "^$(head -n 1 "$work/alone" | cut -d, -f1), the proven minimum (exact search by slices over $ranks process" ||
  fail "unexpected first line: $(head -n 1 "$work/resumed")"
diff <(tail -n +2 "$work/alone") <(tail -n +2 "$work/resumed") || fail "the moves differ from the single process's"

if [ "$ranks" -gt 1 ]; then
  # Stopped again, one share removed: refused on every process, nothing searched.
  rm -rf "$work/cp"
  stop_after_first_search
  share=$(ls "$work/cp" | grep '\.layer\.r1of' | head -n 1 || true)
  [ -n "$share" ] || fail "no share of rank 1 to remove: $(ls "$work/cp")"
  rm "$work/cp/$share"
  status=0
  "${run[@]}" >/dev/null 2>"$work/refused.err" || status=$?
  [ "$status" -ne 0 ] || fail "a set with a share missing was not refused"
  grep -q "only $((ranks - 1)) of the $ranks processes hold their share" "$work/refused.err" ||
    fail "no message for the missing share: $(cat "$work/refused.err")"
fi
echo "P=$ranks: stopped, resumed, the moves of the single process"
