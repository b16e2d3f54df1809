#!/usr/bin/env bash
# Builds into build/ (or $PZ_BUILD_DIR): everything, or only the targets named
# in $PZ_BUILD_TARGETS (run.sh builds just the game and what it links).
# The folder is configured when it is new or when CMake options are given as
# arguments; otherwise ninja re-runs CMake itself whenever a CMake file changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PZ_BUILD_DIR:-build}
if [ $# -gt 0 ] || [ ! -f "$build_dir/build.ninja" ] || [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPZ_WERROR=ON "$@" >/dev/null
fi
targets=()
for target in ${PZ_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$build_dir" --parallel "$(nproc)" "${targets[@]}"
