#!/usr/bin/env bash
# Saves that give up when many programs save into one large log at once.
# SAVERS copies of pz-solve start together, each with a record that beats the
# log (disk counts 3, 4, ...), against one log of about LOG_MB megabytes of
# valid game records; ROUNDS times, each with a fresh copy of the log. With
# "linked" as the fifth argument the log has a second hard link, so every
# save writes in place. Prints how many saves landed and how many gave up
# (the wait for the lock ran out: status 5 with "cannot write" from a
# pz-solve that polled the lock for 5 s, status 11 from one that queues),
# and checks that the log loads to its end with every record that landed.
# Usage: contention.sh PZ_SOLVE PZ_RECORDS [LOG_MB [SAVERS [ROUNDS [linked]]]]
set -euo pipefail
solve=${1:?usage: contention.sh PZ_SOLVE PZ_RECORDS [LOG_MB [SAVERS [ROUNDS [linked]]]]}
records=${2:?usage: contention.sh PZ_SOLVE PZ_RECORDS [LOG_MB [SAVERS [ROUNDS [linked]]]]}
mb=${3:-300} savers=${4:-8} rounds=${5:-3} linked=${6:-}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# The worked two-disk game (116 bytes) doubled up to the size asked for.
printf '2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n' >"$dir/base"
while [ "$(stat -c %s "$dir/base")" -lt $((mb << 20)) ]; do
  cat "$dir/base" "$dir/base" >"$dir/double" && mv "$dir/double" "$dir/base"
done
old_records=$(($(stat -c %s "$dir/base") / 116))

landed=0 gave_up=0 other=0 lost=0
for round in $(seq "$rounds"); do
  rm -f "$dir/record.txt" "$dir/link"
  cp "$dir/base" "$dir/record.txt"
  [ "$linked" = linked ] && ln "$dir/record.txt" "$dir/link"
  pids=()
  for i in $(seq "$savers"); do
    "$solve" $((i + 2)) --record "$dir/record.txt" --quiet >/dev/null 2>"$dir/err.$i" &
    pids+=($!)
  done
  round_landed=0
  for i in $(seq "$savers"); do
    status=0
    wait "${pids[$((i - 1))]}" || status=$?
    if [ "$status" -eq 0 ]; then
      round_landed=$((round_landed + 1))
    elif { [ "$status" -eq 5 ] && grep -q "cannot write" "$dir/err.$i"; } || [ "$status" -eq 11 ]; then
      gave_up=$((gave_up + 1))
    else
      other=$((other + 1))
      echo "round $round, saver $i: status $status: $(cat "$dir/err.$i")"
    fi
  done
  landed=$((landed + round_landed))
  result=$("$records" check "$dir/record.txt" | tail -n 1)
  [ "$result" = "result: $((old_records + round_landed)) game records passed; loading reached the end of the file" ] ||
    { lost=$((lost + 1)); echo "round $round: $result"; }
done
echo "log $(($(stat -c %s "$dir/base") >> 20)) MiB${linked:+ (hard-linked)}, $savers savers x $rounds rounds: $landed landed, $gave_up gave up, $other other failures, $lost rounds whose log lost a record"
