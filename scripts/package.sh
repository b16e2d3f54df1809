#!/usr/bin/env bash
# Builds, then makes the two Debian packages in build/ (or $PZ_BUILD_DIR):
#   pz_<version>_amd64.deb        the game, pz-records, desktop entry and icons
#   pz-solve_<version>_amd64.deb  the solver, with Open MPI
# Install either or both with: apt-get install ./build/pz_<version>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
build_dir=${PZ_BUILD_DIR:-build}
cd "$build_dir"
cpack -G DEB
ls -1 "$PWD"/pz_*.deb "$PWD"/pz-solve_*.deb
