#!/usr/bin/env bash
# Saves on the game's own path into a hard-linked log (so written in place)
# whose last 16 MiB hold bare line feeds, each killed with SIGKILL at a random
# moment: after every kill, every record the log held before that save is
# still in it, byte for byte; a torn tail the save found is, byte for byte,
# in exactly one file set aside beside the log (or still where it was, for a
# save killed before it cut it off); no set-aside file is partial. At the end
# one save runs to its end, the log loads to its end, and the set-aside files
# are offered to `pz-records append`, which must leave the log loading.
# Usage: kill_in_place_saves.sh PZ_RECORDS SAVER [RUNS [SEED]]   (RUNS: 300)
set -uo pipefail
records=$1 saver=$2 runs=${3:-300} seed=${4:-$$}
RANDOM=$seed
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
log="$scratch/record.txt"

# 4 MiB with CR LF, then 16.5 MiB with bare line feeds, of the worked example.
example=$'2\r\n8\r\n12 .. .. ..\r\n.2 .. .1 ..\r\n.. .2 .1 ..\r\n.. .2 .. .1\r\n.. .. .2 .1\r\n.. .1 .2 ..\r\n.. .1 .. .2\r\n.. .. .. 12\r\n10\r\n\r\n'
printf '%s' "$example" >"$scratch/one"
while [ "$(stat -c %s "$scratch/one")" -lt $((17 << 20)) ]; do
  cat "$scratch/one" "$scratch/one" >"$scratch/two" && mv "$scratch/two" "$scratch/one"
done
head -c $(((4 << 20) / 116 * 116)) "$scratch/one" >"$log"
head -c $(((37 << 19) / 116 * 116)) "$scratch/one" | tr -d '\r' >>"$log"
rm -f "$scratch/one" "$scratch/two"
ln "$log" "$scratch/record.link"
echo "seed $seed; a log of $(stat -c %s "$log") bytes, hard-linked; $runs runs"

# Where loading stops: the byte offset, or the size when it reaches the end.
loads_to() {
  local out
  out=$("$records" check "$1" | tail -n 2)
  case "$out" in
    *"reached the end of the file"*) stat -c %s "$1" ;;
    *) sed -n 's/.*from byte offset \([0-9]*\).*/\1/p' <<<"$out" ;;
  esac
}
side_sums() { find "$scratch" -maxdepth 1 -name 'record.txt.damaged-*' -exec md5sum {} + | awk '{print $1}' | sort; }

# One uninterrupted save of 3 games sets the kill window.
start=$(date +%s%N)
"$saver" "$log" 0 3 || fail "an uninterrupted save failed"
window_us=$((($(date +%s%N) - start) / 1000 * 11 / 10 + 1))
echo "an uninterrupted save of 3 games takes $((window_us / 1100)) ms"

declare -A torn_sums=()
killed_mid=0 set_aside=0
for ((run = 1; run <= runs; run++)); do
  good=$(loads_to "$log")
  size=$(stat -c %s "$log")
  good_sum=$(head -c "$good" "$log" | md5sum | awk '{print $1}')
  torn_sum=""
  if [ "$size" -gt "$good" ]; then
    torn_sum=$(tail -c +$((good + 1)) "$log" | md5sum | awk '{print $1}')
    torn_sums[$torn_sum]=1
  fi
  "$saver" "$log" $((run * 3)) 3 2>/dev/null &
  pid=$!
  sleep "$(awk -v us=$(((RANDOM * 32768 + RANDOM) % window_us)) 'BEGIN { printf "%.6f", us / 1e6 }')"
  kill -KILL "$pid" 2>/dev/null && killed_mid=$((killed_mid + 1))
  wait "$pid" 2>/dev/null
  [ "$(head -c "$good" "$log" | md5sum | awk '{print $1}')" = "$good_sum" ] ||
    fail "run $run: the $good bytes that loaded before the save changed"
  [ "$(stat -c %i "$log")" = "$(stat -c %i "$scratch/record.link")" ] ||
    fail "run $run: the log's two names were split"
  if [ -n "$torn_sum" ]; then
    here=$(tail -c +$((good + 1)) "$log" | head -c $((size - good)) | md5sum | awk '{print $1}')
    if [ "$here" != "$torn_sum" ] && ! side_sums | grep -qx "$torn_sum"; then
      fail "run $run: the torn tail of $((size - good)) bytes is neither in the log nor set aside"
    fi
  fi
  # Every set-aside file is a whole torn tail, and each is set aside once.
  while read -r sum; do
    [ -n "${torn_sums[$sum]:-}" ] || fail "run $run: a set-aside file is no whole torn tail"
  done < <(side_sums)
  [ -z "$(side_sums | uniq -d)" ] || fail "run $run: a torn tail was set aside twice"
  [ "$failures" -eq 0 ] || break
done
set_aside=$(side_sums | wc -l)

"$saver" "$log" 100000 1 || fail "the save after the kills failed"
last=$("$records" check "$log" | tail -n 1)
case "$last" in *"reached the end of the file") ;; *) fail "the log does not load to its end: $last" ;; esac
for side in "$scratch"/record.txt.damaged-*; do
  [ -e "$side" ] || continue
  "$records" append "$side" "$log" >/dev/null 2>&1
  [ $? -le 1 ] || fail "pz-records append $(basename "$side") could not write the log"
done
last=$("$records" check "$log" | tail -n 1)
case "$last" in *"reached the end of the file") ;; *) fail "after append the log does not load: $last" ;; esac
leftovers=$(find "$scratch" -maxdepth 1 -name 'record.txt.lock*' | wc -l)
[ "$leftovers" -eq 0 ] || fail "a lock file is left"
echo "$killed_mid of $runs saves killed mid-way; $set_aside torn tails set aside, each once, whole; $last"
if [ "$failures" -ne 0 ]; then echo "$failures failure(s) (seed $seed)"; exit 1; fi
echo "every earlier record survived every kill"
