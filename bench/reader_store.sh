#!/usr/bin/env bash
# Times the reader's group store against reference commands on the same files
# in the same run:
#   - LoadArea of an index of 100 000 articles written by tvkix (30 000 mail,
#     70 000 news in 20 groups)  vs  wc -l incoming.tva          (target <= 3x)
#   - leaving the area after deleting one news article of a spool of about
#     300 MB (compaction of incoming.nws, incoming.tva, incoming.tvg and
#     incoming.idx rewritten and flushed to disk)  vs  cp of incoming.nws and
#     incoming.mai to copies and sync of the copies          (target <= 2x)
#
# Usage: bench/reader_store.sh [BUILD_DIR]     (default: build)
# Environment: TVK_BENCH_DIR (default $TMPDIR/tvk-reader-bench; the spools are
# generated once and kept; each run deletes a few more articles of the large one).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${TVK_BENCH_DIR:-${TMPDIR:-/tmp}/tvk-reader-bench}
gen=$build/bench/indexer_gen
tvkix=$build/indexer/tvkix
bench=$build/bench/reader_store
for program in "$gen" "$tvkix" "$bench"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

drive=$work/drive_c
mkdir -p "$drive/_dat"
printf '[TVK]\r\nuser=bench\r\nhost=example.org\r\n' >"$drive/_dat/tvk.cfg"
export TVK_DRIVE_C=$drive TVK_DISPLAY=headless
unset TVK_TRANSCRIPT TVK_FAIL TVK_CRASH

# spool DIR MAIL NEWS: mail in mailbox format, news in separator format with
# incoming.idx, indexed by tvkix; made again when the generator changed.
spool() {
  local dir=$drive/$1 stamp
  stamp="$2 $3 $(cksum <"$gen" | cut -d' ' -f1) $(cksum <"$tvkix" | cut -d' ' -f1)"
  if [ "$(cat "$dir/.generated" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$gen" mail "$dir" "$2" >/dev/null
    "$gen" news "$dir" "$3" 20 >/dev/null
    rm -f "$dir/incoming.act"   # no kill or move rules: every article stays
    "$tvkix" -d "c:\\$1" >/dev/null 2>"$work/$1.err" || { echo "tvkix failed:" >&2; tail "$work/$1.err" >&2; exit 1; }
    echo "$stamp" >"$dir/.generated"
  fi
}
spool load 30000 70000
spool save 24000 56000

cat "$drive"/load/incoming.* "$drive"/save/incoming.* >/dev/null   # warm the page cache
TVK_BENCH_LOAD='c:\load' TVK_BENCH_SAVE='c:\save' "$bench" --benchmark_format=json \
  --benchmark_out="$work/result.json" --benchmark_out_format=json >/dev/null

python3 - "$work/result.json" "$drive/save" <<'EOF'
import json, os, sys
runs = {b["name"].split("/")[0]: b for b in json.load(open(sys.argv[1]))["benchmarks"]}
def ms(name):
    return runs[name]["real_time"]
size = sum(os.path.getsize(os.path.join(sys.argv[2], f)) for f in ("incoming.mai", "incoming.nws"))
articles = int(runs["BM_LoadArea"].get("articles", 0))
load, wc = ms("BM_LoadArea"), ms("BM_WcArticleIndex")
leave, copy = ms("BM_LeaveAfterDeletingOne"), ms("BM_CopyAndSync")
print("LoadArea of %d articles: %.1f ms; wc -l incoming.tva: %.1f ms; ratio %.2f (target <= 3)" % (articles, load, wc, load / wc))
print("leaving after deleting one article of %.0f MB: %.0f ms; cp + sync: %.0f ms; ratio %.2f (target <= 2)"
      % (size / 1e6, leave, copy, leave / copy))
EOF
