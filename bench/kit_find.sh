#!/usr/bin/env bash
# Times one whole wildcard search through the kit (find first, then find next
# to the end, as an import or an attachment pattern does it) over a directory
# of 10 000 and one of 30 000 files, each against `ls` of the same directory
# in the same run (farm-bench --vs). Target: at most a few times ls, and the
# 30 000-file search about three times the 10 000-file one (linear).
#
# Usage: bench/kit_find.sh [BUILD_DIR]     (default: build)
# Environment: TVK_BENCH_DIR (default $TMPDIR/tvk-find-bench; the directories
# are made once and kept); RUNS (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
find=$build/bench/kit_find
[ -x "$find" ] || { echo "missing $find: build first" >&2; exit 1; }
work=${TVK_BENCH_DIR:-${TMPDIR:-/tmp}/tvk-find-bench}
export TVK_DRIVE_C=$work
for n in 10000 30000; do
  dir=$work/d$n
  if [ "$(ls "$dir" 2>/dev/null | wc -l)" != "$n" ]; then
    rm -rf "$dir"
    mkdir -p "$dir"
    (cd "$dir" && seq -f "art%05g.txt" 1 "$n" | xargs touch)
  fi
  [ "$("$find" "c:\\d$n\\*.txt")" = "$n" ] || { echo "kit_find did not find $n files" >&2; exit 1; }
  echo "== $n files: kit_find 'c:\\d$n\\*.txt' against ls $dir"
  farm-bench -n "${RUNS:-5}" --vs "ls $dir" -- "$find" "c:\\d$n\\*.txt"
done
