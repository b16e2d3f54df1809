#!/usr/bin/env bash
# A fresh clone's first `bash scripts/run.sh` (with --version in place of a
# window) builds only the game, pz and the libraries it links: no test,
# benchmark, fuzz target or tool. A second run configures nothing and builds
# nothing; after a CMake file changed, ninja configures again by itself.
# Prints the time of the first run and how many build steps it took.
# Usage: first_run_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
src=$(cd "${1:?usage: first_run_test.sh SOURCE_DIR BUILD_DIR}" && pwd) || exit 1
outer_build=${2:?usage: first_run_test.sh SOURCE_DIR BUILD_DIR}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"
unset PZ_BUILD_DIR PZ_BUILD_TARGETS

# The clone: the files git knows of (committed or not), else the tree without
# its build folders.
clone="$work/clone"
mkdir -p "$clone"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  (cd "$src" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    xargs -0 cp --parents -t "$clone")
else
  (cd "$src" && tar --exclude='./build*' -cf - .) | (cd "$clone" && tar -xf -)
fi
[ -f "$clone/scripts/run.sh" ] || { echo "no scripts/run.sh in the copy"; exit 1; }
# The compiler cache of the build running this test, if it has one, keeps
# the test quick; it changes what is compiled for nothing.
launcher=$(sed -n 's/^CMAKE_CXX_COMPILER_LAUNCHER:[A-Z]*=//p' "$outer_build/CMakeCache.txt" 2>/dev/null)
if [ -n "$launcher" ]; then
  export CMAKE_CXX_COMPILER_LAUNCHER=$launcher CMAKE_C_COMPILER_LAUNCHER=$launcher
  export CCACHE_BASEDIR=$work CCACHE_NOHASHDIR=1
fi

run() { (cd "$work" && bash "$clone/scripts/run.sh" --version) >"$work/run.log" 2>&1; }
# The build steps ninja ran in the last run: the M of its last "[N/M]" line.
steps_run() { sed -n 's|^\[[0-9]*/\([0-9]*\)\].*|\1|p' "$work/run.log" | tail -n1; }
started=$(date +%s.%N)
run; status=$?
first=$(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {print b - a}')
out=$(tail -n1 "$work/run.log")
check "the first run ends with the game's answer" test "$status:$out" = "0:pz 1.0.0.1"
[ "$status" -eq 0 ] || { cat "$work/run.log"; exit 1; }

build="$clone/build"
steps_done=$(steps_run)
steps_game=$(ninja -C "$build" -t commands pz | wc -l)
steps_all=$(ninja -C "$build" -t commands all | wc -l)
printf '  first run: %.0f s, %d build steps (the game needs %d, everything %d)\n' \
  "$first" "$steps_done" "$steps_game" "$steps_all"
check "the game is built" test -x "$build/app/pz"
check "no more build steps than the game needs" test "$steps_done" -le "$steps_game"
check "fewer than a full build" test "$steps_game" -lt "$steps_all"
others=$(find "$build" -type f -executable \( -name '*_tests' -o -name '*_bench' -o \
  -name 'fuzz-*' -o -name 'pz-records' -o -name 'pz-solve' -o -name 'pz-records-gen' -o \
  -name 'pz-hop-table' \) | sed "s|^$build/||")
check "no test, benchmark, fuzz target or tool was built" test -z "$others"
[ -z "$others" ] || echo "$others" | sed 's/^/  built: /'

# --- Later runs -------------------------------------------------------------------
configured=$(stat -c %Y.%y "$build/build.ninja" "$build/CMakeCache.txt")
sleep 1
run; status=$?
check "a second run starts the game" test "$status:$(tail -n1 "$work/run.log")" = "0:pz 1.0.0.1"
check "a second run configures nothing" \
  test "$(stat -c %Y.%y "$build/build.ninja" "$build/CMakeCache.txt")" = "$configured"
check "and builds nothing" grep -q 'no work to do' "$work/run.log"

touch "$clone/app/CMakeLists.txt"
run; status=$?
check "after a CMake file changed, the run still starts the game" \
  test "$status:$(tail -n1 "$work/run.log")" = "0:pz 1.0.0.1"
check "and CMake ran again" test "$(stat -c %Y.%y "$build/build.ninja")" != "${configured%%$'\n'*}"

if [ "$failures" -ne 0 ]; then
  echo "--- last run"; cat "$work/run.log"
  echo "$failures failure(s)"; exit 1
fi
echo "all first-run checks passed"
