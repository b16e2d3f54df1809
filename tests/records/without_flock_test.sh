#!/usr/bin/env bash
# Where flock cannot lock the log, 8 pz-solve savers and 8 savers on the
# game's own path (its record log's worker thread, kept records, the unsaved
# file) save into one log at once, round after round: every record a save
# says it wrote is in the log, which loads to its end; a save that did not
# land said why; no lock file and no temporary file is left.
# Usage: without_flock_test.sh PZ_SOLVE PZ_RECORDS SAVER SHIM [DIR]
# SHIM is a library preloaded into every saver to make flock fail (with
# ENOLCK, then EBADF), or "none" where DIR is on a file system that refuses
# locks itself. DIR holds the log; a scratch folder by default.
set -uo pipefail
solve=$1 records=$2 saver=$3 shim=$4
dir=${5:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
[ -n "$dir" ] || dir=$scratch/log
mkdir -p "$dir"
failures=0
check() {  # description, command...
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

savers=8 walks=5 old_records=2000
# The two-disk game of the record format's worked example, with CR LF.
example=$'2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n'
for ((i = 0; i < old_records; i++)); do printf '%s' "$example"; done >"$scratch/old"

rounds=(ENOLCK ENOLCK EBADF)
[ "$shim" = none ] && rounds=(refused refused refused)
for round in "${!rounds[@]}"; do
  how=${rounds[$round]}
  log="$dir/record.txt"
  rm -f "$dir"/record.txt* "$dir"/.record.txt.*
  cp "$scratch/old" "$log"
  preload=()
  if [ "$shim" != none ]; then
    preload=(env "LD_PRELOAD=$shim")
    [ "$how" = EBADF ] && preload+=(PZ_FLOCK_ERRNO=9)
  fi
  pids=()
  for ((s = 0; s < savers; s++)); do
    n=$((3 + s))
    "${preload[@]}" "$solve" "$n" --record "$log" --quiet --wait 120 \
      >/dev/null 2>"$scratch/solve.$s" &
    pids+=($!)
    "${preload[@]}" "$saver" "$log" $((s * walks)) "$walks" 2>"$scratch/saver.$s" &
    pids+=($!)
  done
  statuses=()
  for pid in "${pids[@]}"; do wait "$pid"; statuses+=($?); done

  said=0 appended=0 told=0 kept=0
  for ((s = 0; s < savers; s++)); do
    solve_status=${statuses[$((2 * s))]} saver_status=${statuses[$((2 * s + 1))]}
    if [ "$solve_status" -eq 0 ] && grep -q "appended a game record for n=$((3 + s)) " "$scratch/solve.$s"; then
      said=$((said + 1))
      # Its record: the one game record of that disk count.
      [ "$("$records" check "$log" | grep -c ": N=$((3 + s)) ")" -eq 1 ] && appended=$((appended + 1))
    elif [ -s "$scratch/solve.$s" ]; then
      told=$((told + 1)); echo "  pz-solve n=$((3 + s)) (status $solve_status): $(cat "$scratch/solve.$s")"
    fi
    if [ "$saver_status" -eq 0 ]; then
      kept=$((kept + walks))
    elif [ -s "$scratch/saver.$s" ]; then
      told=$((told + 1)); echo "  game path $s (status $saver_status): $(cat "$scratch/saver.$s")"
    fi
  done
  walks_in_log=$("$records" check "$log" | grep -c ': N=1 ')
  last=$("$records" check "$log" | tail -n 1)
  expected=$((old_records + appended + walks_in_log))
  echo "round $((round + 1)) ($how): pz-solve said appended $said, found $appended;" \
    "game path kept $kept, found $walks_in_log; $told told a failure"
  check "every pz-solve record said appended is in the log ($how)" [ "$appended" -eq "$said" ]
  check "every game-path record said saved is in the log ($how)" [ "$walks_in_log" -eq "$kept" ]
  check "every save landed or said why ($how)" \
    [ $((said + kept / walks + told)) -eq $((2 * savers)) ]
  check "every save landed ($how)" test "$said" -eq "$savers" -a "$kept" -eq $((savers * walks))
  check "the log loads to its end ($how): $last" \
    [ "$last" = "result: $expected game records passed; loading reached the end of the file" ]
  check "the log begins with its old content ($how)" \
    cmp -s <(head -c "$(stat -c %s "$scratch/old")" "$log") "$scratch/old"
  left=$(cd "$dir" && ls -A | grep -v -x record.txt)
  check "no lock file or temporary file is left ($how)${left:+: $left}" [ -z "$left" ]
done

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "every record kept without flock"
