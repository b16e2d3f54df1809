#!/usr/bin/env bash
# The savers of without_flock_test.sh on a real file system that refuses
# every lock (lockless-fs, a FUSE passthrough that answers flock and fcntl
# locks with ENOLCK), no library preloaded. Skipped (status 77) where no FUSE
# file system can be mounted here, with the reason.
# Usage: lockless_fs_test.sh LOCKLESS_FS PZ_SOLVE PZ_RECORDS SAVER
set -uo pipefail
fs=$1 solve=$2 records=$3 saver=$4
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
fs_pid=""
unmount() {
  if mountpoint -q "$scratch/mnt" 2>/dev/null; then
    fusermount3 -u "$scratch/mnt" 2>/dev/null || umount "$scratch/mnt"
  fi
  [ -n "$fs_pid" ] && wait "$fs_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap unmount EXIT
mkdir -p "$scratch/back" "$scratch/mnt"
[ -c /dev/fuse ] || { echo "skip: there is no /dev/fuse here"; exit 77; }
"$fs" "$scratch/back" -f "$scratch/mnt" 2>"$scratch/fs.err" &
fs_pid=$!
for _ in $(seq 50); do
  mountpoint -q "$scratch/mnt" && break
  kill -0 "$fs_pid" 2>/dev/null || break
  sleep 0.1
done
if ! mountpoint -q "$scratch/mnt"; then
  echo "skip: the FUSE file system could not be mounted: $(tr '\n' ' ' <"$scratch/fs.err")"
  fs_pid=""
  exit 77
fi
: >"$scratch/mnt/probe"
if flock -n "$scratch/mnt/probe" true 2>/dev/null; then
  echo "FAILED: flock works on the mounted file system, so it shows nothing"
  exit 1
fi
echo "ok: flock on the mounted file system fails: $(flock -n "$scratch/mnt/probe" true 2>&1)"
rm -f "$scratch/mnt/probe"
bash "$here/without_flock_test.sh" "$solve" "$records" "$saver" none "$scratch/mnt/log"
