#!/usr/bin/env bash
# pz-solve across hosts as a cluster runs it: four test hosts made of
# network namespaces on a bridge of their own (test_hosts.sh), mpirun
# launching over them through its rsh agent, TCP only between them, and each
# host's own scratch directory at one path. Each case below breaks the job
# the way clusters break, then the same command resumes it: the minimum and
# the moves must be those of pz-solve alone, and every failure told in
# pz-solve's words on the first process's standard error.
#
# Usage: cluster_test.sh PZ_SOLVE N [CASE...]
#        cluster_test.sh PZ_SOLVE N --compare ROUNDS [OTHER_PZ_SOLVE...]
# Exits 77 (skipped) with the reason where namespaces cannot be made.
# --compare measures wall time, 2 processes of 1 thread on two hosts against
# 1 process of 2 threads, each binary in turn, ROUNDS times.
set -uo pipefail
solve=$(realpath "$1") n=$2
shift 2
here=$(dirname "$(realpath "$0")")
# shellcheck source=tests/mpi/test_hosts.sh
. "$here/test_hosts.sh"

if ! why=$(hosts_can_run); then
  echo "SKIP: $why"
  exit 77
fi
work=$(mktemp -d)
trap 'hosts_down; umount "$work/hosts/h1" 2>/dev/null; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
hosts_up 4 "$work" || exit 1
cp_dir="$work/scratch/cp"
# Bounded waits on a lost peer, where this build has them: shorter than
# mpirun takes to notice a lost host (test_hosts.sh), so that the words that
# end the job are pz-solve's.
timeout_s=10
peer=()
"$solve" --help | grep -q -- --peer-timeout && peer=(--peer-timeout "$timeout_s")
failures=0
fail() { echo "FAIL: $case_name: $*" >&2; failures=$((failures + 1)); }

# The processes named COMMAND (pz-solve by default) running on HOST.
solve_pids() {
  local pid
  for pid in $(ip netns pids "${hosts_tag}-$1" 2>/dev/null); do
    [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "${2:-pz-solve}" ] && echo "$pid"
  done
}

# launch FROM HOST... -- ARGS: mpirun started on FROM over the hosts named
# (rank r on the r-th), in the background; its pid in $job, its output in
# $work/out.K, $work/err.K (K counts launches).
launches=0
launch() {
  local from=$1
  shift
  local hosts=()
  while [ "$1" != -- ]; do hosts+=("$1"); shift; done
  shift
  launches=$((launches + 1))
  out="$work/out.$launches" err="$work/err.$launches"
  # shellcheck disable=SC2046 # the options are words
  on_host "$from" mpirun $(mpi_on "${hosts[@]}") "$solve" "$n" --checkpoint "$cp_dir" \
    "${peer[@]}" "$@" >"$out" 2>"$err" &
  job=$!
}

# Sends SIGNAL to the processes named COMMAND (pz-solve by default) on HOST.
signal_on() {
  local pid
  for pid in $(solve_pids "$2" "${3:-pz-solve}"); do kill "-$1" "$pid"; done
}

# Fails unless the job was stopped or failed: neither a whole run nor one
# that ran on.
ended_early() {
  case $status in
    0 | 124) fail "$1 exited $status" ;;
  esac
}

# Ends by hand what still runs on the hosts, as a person would after a job
# that ran on (a cut-off host's processes included).
end_all() {
  local host pid
  for host in h0 h1 h2 h3; do
    for pid in $(ip netns pids "${hosts_tag}-$host"); do kill -KILL "$pid" 2>/dev/null; done
  done
  wait "$job" 2>/dev/null
}

# Waits for $job at most SECONDS; its status in $status, 124 when it ran on.
wait_job() {
  local limit=$1 i
  for ((i = 0; i < limit * 10; i++)); do
    kill -0 "$job" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$job" 2>/dev/null; then
    status=124
    end_all
    return
  fi
  status=0
  wait "$job" || status=$?
}

# Until the first search's result is kept on some host (or the job ended).
until_first_result() {
  local i
  for ((i = 0; i < 3000; i++)); do
    compgen -G "$work/hosts/*/cp/*.dist" >/dev/null && return 0
    kill -0 "$job" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

# The same minimum and moves as pz-solve alone, read back from the
# checkpoints and resumed at a layer where one was kept.
check_resumed() {
  local want_layer=$1
  [ "$status" -eq 0 ] || { fail "the resumed job exited $status: $(tail -n 3 "$err")"; return; }
  [ "$(head -n 1 "$out" | cut -d, -f1)" = "$(head -n 1 "$work/alone" | cut -d, -f1)" ] ||
    fail "the resumed job found $(head -n 1 "$out")"
  diff -q <(tail -n +2 "$work/alone") <(tail -n +2 "$out") >/dev/null ||
    fail "the resumed job's moves differ from pz-solve alone's"
  tr '\r' '\n' <"$err" | grep -q "read from the checkpoint" ||
    fail "the resumed job read no kept result: it searched again from the start"
  if [ "$want_layer" = layer ]; then
    tr '\r' '\n' <"$err" | grep -q "resumed at layer" ||
      fail "the resumed job did not resume from a layer state"
  fi
}

fresh() {
  rm -rf "$work"/hosts/h*/cp
  case_name=$1
}

# Stopped by SIGTERM to the first rank once a result is kept, on hosts h0
# and h1; resumed by mpirun started on h1, so that rank 0 lands on h1.
case_moved_first_rank() {
  fresh "a resume whose first rank lands on another host"
  launch h0 h0 h1 --
  until_first_result || { fail "the job ended before a result was kept"; return; }
  signal_on TERM h0
  wait_job 120
  ended_early "the stopped job"
  grep -q "stopped by a signal" "$err" || fail "no stop told: $(tail -n 3 "$err")"
  launch h1 h1 h0 --
  wait_job 300
  check_resumed layer
}

# One host's cable pulled during the search: the job ends within the
# timeout and a minute, naming the host; every host's processes end; the
# same command then resumes with the cable back, from the completed results
# and the last periodic layer state, if one was due.
case_lost_link() {
  fresh "a lost link"
  launch h0 h0 h1 --
  until_first_result || { fail "the job ended before a result was kept"; return; }
  host_link h1 down
  local started=$SECONDS
  wait_job $((timeout_s + 60))
  [ "$status" -ne 124 ] ||
    fail "the job still ran $((SECONDS - started)) s after h1's link went down: $(tail -n 3 "$err")"
  grep -q "pz-solve: the job ends (status 13): no answer from process 1 on h1" "$err" ||
    fail "pz-solve does not name the unreachable host h1: $(tail -n 3 "$err")"
  local i
  for ((i = 0; i < 300; i++)); do
    [ -n "$(solve_pids h1)" ] || break
    sleep 0.1
  done
  [ -z "$(solve_pids h1)" ] || fail "the cut-off host's pz-solve still runs"
  end_all
  host_link h1 up
  # A daemon that cannot reach mpirun at its start leaves mpirun waiting:
  # the link is given a moment to carry traffic again.
  sleep 3
  launch h0 h0 h1 --
  wait_job 300
  check_resumed any
}

# SIGINT to mpirun once a result is kept: Open MPI passes SIGTERM on and
# kills a second later; the stop must neither cut a share nor be lost in
# mpirun's exit status.
case_stop_through_mpirun() {
  fresh "SIGINT to mpirun"
  launch h0 h0 h1 --
  until_first_result || { fail "the job ended before a result was kept"; return; }
  signal_on INT h0 mpirun
  wait_job 120
  ended_early "the stopped job"
  grep -q "stopped by a signal" "$err" || fail "no stop told: $(tail -n 3 "$err")"
  grep -q "status 9" "$err" || fail "pz-solve's status 9 is not told (mpirun exited $status)"
  launch h0 h0 h1 --
  wait_job 300
  check_resumed layer
}

# The second rank killed without a signal it can catch: the job ends soon,
# the first rank says which host was lost, and the same command resumes.
case_killed_rank() {
  fresh "a killed rank"
  launch h0 h0 h1 --
  until_first_result || { fail "the job ended before a result was kept"; return; }
  signal_on KILL h1
  wait_job 60
  ended_early "the job with a killed rank"
  launch h0 h0 h1 --
  wait_job 300
  check_resumed any
}

# One host's scratch too small for the whole job's checkpoints, large
# enough for what that host holds: the plan is the one an ample scratch
# gives.
case_small_scratch() {
  fresh "a small scratch on one host"
  launch h0 h0 h2 --
  wait_job 600
  [ "$status" -eq 0 ] || { fail "the job with ample room exited $status"; return; }
  local ample disk kib
  ample=$(head -n 1 "$out" | cut -d'(' -f2 | cut -d, -f1)
  # Three fifths of what one process alone plans: more than one of two
  # processes' shares and every result, less than the whole job's.
  disk=$(grep -o 'and [0-9.]* [KMG]iB of disk' "$work/alone.err" | head -n 1 | cut -d' ' -f2,3)
  kib=$(echo "$disk" | awk '{ f = $1; u = $2; k = u == "GiB" ? f * 1048576 : u == "MiB" ? f * 1024 : f; print int(k * 3 / 5) }')
  rm -rf "$work/hosts/h1/cp"
  mount -t tmpfs -o "size=${kib}k" tmpfs "$work/hosts/h1"
  launch h0 h0 h1 --
  wait_job 600
  umount "$work/hosts/h1"
  [ "$status" -eq 0 ] || { fail "the job exited $status: $(tail -n 2 "$err")"; return; }
  [ "$(head -n 1 "$out" | cut -d'(' -f2 | cut -d, -f1)" = "$ample" ] ||
    fail "a ${kib} KiB scratch on h1 (one process alone plans $disk) gave $(head -n 1 "$out"), not $ample"
}

# A host whose scratch cannot be written: the first rank's message names
# that host, the reason and a file that is there to look at.
case_write_failure() {
  fresh "a checkpoint that one host cannot write"
  mount --bind "$work/hosts/h1" "$work/hosts/h1"
  mount -o remount,bind,ro "$work/hosts/h1"
  launch h0 h0 h1 --
  wait_job 120
  umount "$work/hosts/h1"
  ended_early "the job"
  grep -q "h1" "$err" || fail "the host is not named: $(tail -n 3 "$err")"
  grep -qi "read-only" "$err" || fail "the reason is not told: $(tail -n 3 "$err")"
  ! grep -q "its message says why" "$err" || fail "the reason is pointed at, not told"
}

# Wall time of the two layouts, each binary given in turn (A B A B ...).
compare() {
  local rounds=$1 i bin start
  shift
  case_name=compare
  for ((i = 0; i < rounds; i++)); do
    for bin in "$solve" "$@"; do
      rm -rf "$work"/hosts/h*/cp
      start=$(date +%s.%N)
      on_host h0 "$bin" "$n" --quiet --threads 2 --checkpoint "$cp_dir" >/dev/null 2>&1
      echo "$bin: 1 process x 2 threads: $(echo "$(date +%s.%N) - $start" | bc) s"
      rm -rf "$work"/hosts/h*/cp
      start=$(date +%s.%N)
      # shellcheck disable=SC2046 # the options are words
      on_host h0 mpirun $(mpi_on h0 h1) "$bin" "$n" --quiet --threads 1 --checkpoint "$cp_dir" \
        >/dev/null 2>&1
      echo "$bin: 2 processes x 1 thread on two hosts: $(echo "$(date +%s.%N) - $start" | bc) s"
    done
  done
}

if [ "${1:-}" = --compare ]; then
  shift
  compare "$@"
  exit 0
fi

"$solve" "$n" --threads 1 --checkpoint "$work/alone-cp" >"$work/alone" 2>"$work/alone.err" ||
  { echo "FAIL: pz-solve $n alone exited $?" >&2; exit 1; }
cases=("$@")
[ ${#cases[@]} -gt 0 ] ||
  cases=(moved_first_rank stop_through_mpirun killed_rank lost_link small_scratch write_failure)
passed=0 failed=0
for c in "${cases[@]}"; do
  before=$failures
  started=$SECONDS
  "case_$c"
  if [ "$failures" -eq "$before" ]; then
    echo "ok: $case_name ($((SECONDS - started)) s)"
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done
echo "cases: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
