#!/usr/bin/env bash
# Lists the longest function definitions of the named files or folders (default:
# solver/), longest first: lines from the line that names the function to its
# closing brace, both included, as Universal Ctags finds them (a lambda counts
# as part of the function it is written in). With --over N, only those longer
# than N lines, and the status is 1 when there is any.
#   scripts/function-lengths.sh                 the 20 longest in solver/
#   scripts/function-lengths.sh --over 80 solver tools
set -euo pipefail
cd "$(dirname "$0")/.."
over=0
if [ "${1:-}" = "--over" ]; then
  over=$2
  shift 2
fi
[ $# -gt 0 ] || set -- solver
command -v ctags-universal >/dev/null || { echo "universal-ctags is needed" >&2; exit 2; }
files=$(find "$@" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) | sort)
# Tab-separated tags: name, file, pattern, then kind and the fields asked for.
# shellcheck disable=SC2086 # one word per file name
lengths=$(ctags-universal --languages=C++ --map-C++=+.h --kinds-C++=f --fields=+ne -o - $files |
  awk -F'\t' -v over="$over" '
    {
      line = 0; end = 0; scope = ""
      for (i = 4; i <= NF; i++) {
        if ($i ~ /^line:/) line = substr($i, 6)
        if ($i ~ /^end:/) end = substr($i, 5)
        if ($i ~ /^(class|struct):/) scope = substr($i, index($i, ":") + 1)
      }
      if (end == 0) next
      sub(/^pz::[a-z]*::/, "", scope)
      sub(/^__anon[0-9a-f]*(::)?/, "", scope)
      name = scope == "" ? $1 : scope "::" $1
      n = end - line + 1
      if (n > over) printf "%5d  %s:%d  %s\n", n, $2, line, name
    }' | sort -rn)
if [ "$over" -gt 0 ]; then
  [ -z "$lengths" ] || { echo "$lengths"; exit 1; }
else
  echo "$lengths" | head -n 20
fi
