#!/usr/bin/env bash
# Usage: tools/bench-best.sh [BUILD_DIR] [MEGABYTES]
# Times `pz-records best` as a whole process beside `LC_ALL=C wc -w` on the same
# freshly generated log of MEGABYTES (default 110) MiB of legal game records
# (the one the loader's benchmark reads).
# The aim is pz-records at least twice as fast as wc -w. The log lives in a
# temporary folder and is removed afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$root/build}" && pwd)
megabytes=${2:-110}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build_dir/tools/pz-records-gen" "$megabytes" > "$work/record.txt"
"$build_dir/tools/pz-records" check "$work/record.txt" | tail -n 1
ls -l "$work/record.txt"
cd "$work"
hyperfine -N --warmup 2 --runs "${PZ_BENCH_RUNS:-15}" \
  "$build_dir/tools/pz-records best record.txt" \
  "env LC_ALL=C wc -w record.txt"
