#!/usr/bin/env bash
# Configures and builds everything into build/ (or $PZ_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${PZ_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPZ_WERROR=ON "$@" >/dev/null
cmake --build "$build_dir" --parallel "$(nproc)"
