#!/usr/bin/env bash
# Installs what is missing, builds the game (only the program pz and what it
# links: no tests, tools or benchmarks), and starts it in the current
# directory, where it keeps its record log "record.txt". Arguments go to the game.
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
(cd "$root" && PZ_BUILD_TARGETS=pz bash scripts/build.sh)
build_dir=${PZ_BUILD_DIR:-build}
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
cd "$here"
exec "$build_dir/app/pz" "$@"
