#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in the current directory,
# where it keeps its record log "record.txt".
set -euo pipefail
here=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
(cd "$root" && bash scripts/build.sh)
build_dir=${PZ_BUILD_DIR:-build}
cd "$here"
exec "$root/$build_dir/app/pz" "$@"
