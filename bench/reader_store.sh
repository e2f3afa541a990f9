#!/usr/bin/env bash
# Times the reader's group store against reference commands on the same files
# in the same run:
#   - LoadArea of an index of 100 000 articles written by tvkix (30 000 mail,
#     70 000 news in 20 groups)  vs  wc -l incoming.tva          (target <= 2x)
#   - opening the threaded article list of a news group of 99 999 articles
#     (lines built and the first page drawn)  vs  that LoadArea  (target <= 1x)
#   - leaving the area after deleting one news article of a spool of about
#     300 MB (compaction of incoming.nws, incoming.tva, incoming.tvg and
#     incoming.idx rewritten and flushed to disk)  vs  cp of incoming.nws and
#     incoming.mai to copies and sync of the copies          (target <= 2x)
#
# Usage: bench/reader_store.sh [BUILD_DIR]     (default: build)
# Environment: TVK_BENCH_DIR (default $TMPDIR/tvk-reader-bench; the spools are
# generated once and kept; each round deletes a few more articles of the large
# one); ROUNDS (default 5): each round runs both pairs once, each program just
# before its reference, and the script prints the medians of the per-round ratios.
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

# spool DIR MAIL NEWS [GROUPS]: mail in mailbox format, news in separator
# format with incoming.idx, indexed by tvkix; made again when the generator
# changed.
spool() {
  local dir=$drive/$1 stamp
  stamp="$2 $3 ${4:-20} $(cksum <"$gen" | cut -d' ' -f1) $(cksum <"$tvkix" | cut -d' ' -f1)"
  if [ "$(cat "$dir/.generated" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    if [ "$2" -gt 0 ]; then "$gen" mail "$dir" "$2" >/dev/null; fi
    "$gen" news "$dir" "$3" "${4:-20}" >/dev/null
    rm -f "$dir/incoming.act"   # no kill or move rules: every article stays
    "$tvkix" -d "c:\\$1" >/dev/null 2>"$work/$1.err" || { echo "tvkix failed:" >&2; tail "$work/$1.err" >&2; exit 1; }
    echo "$stamp" >"$dir/.generated"
  fi
}
# realistic DIR KIND COUNT: the realistic corpus of one kind (mail, or news in
# 20 groups) with its action file, indexed by tvkix; made again when the
# generator or tvkix changed.
realistic() {
  local dir=$drive/$1 stamp
  stamp="$2 $3 $(cksum <"$gen" | cut -d' ' -f1) $(cksum <"$tvkix" | cut -d' ' -f1)"
  if [ "$(cat "$dir/.generated" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    if [ "$2" = mail ]; then "$gen" mail "$dir" "$3" >/dev/null; else "$gen" news "$dir" "$3" 20 >/dev/null; fi
    "$tvkix" -d "c:\\$1" >/dev/null 2>"$work/$1.err" || { echo "tvkix failed:" >&2; tail "$work/$1.err" >&2; exit 1; }
    echo "$stamp" >"$dir/.generated"
  fi
}
spool load 30000 70000
spool list 0 99999 1
spool save 24000 56000
realistic rmail mail 100000
realistic rnews news 100000
big=${BIG:-0}   # BIG=1 adds the save of a mailbox of 300 000 messages
[ "$big" = 1 ] && realistic rmail3 mail 300000

cat "$drive"/*/incoming.* >/dev/null   # warm the page cache
rounds=${ROUNDS:-5}
results=()
for round in $(seq "$rounds"); do
  pairs=('BM_LoadArea|BM_WcArticleIndex|BM_OpenArticleList' 'BM_LeaveAfterDeletingOne|BM_CopyAndSync'
         'BM_LoadAreaWithKillLines|BM_WcKillArticleIndex' 'BM_LeaveMail|BM_CopyMailAndSync'
         'BM_LeaveNews|BM_CopyNewsAndSync')
  for pair in "${pairs[@]}"; do
    out=$work/result-$round-${pair%%|*}.json
    TVK_BENCH_LOAD='c:\load' TVK_BENCH_LIST='c:\list' TVK_BENCH_SAVE='c:\save' TVK_BENCH_KILL='c:\rmail' \
    TVK_BENCH_SAVE_MAIL='c:\rmail' TVK_BENCH_SAVE_NEWS='c:\rnews' "$bench" --benchmark_filter="$pair" \
      --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
      { echo "reader_store failed:" >&2; tail "$work/bench.err" >&2; exit 1; }
    results+=("$out")
  done
  if [ "$big" = 1 ]; then
    out=$work/result-$round-big.json
    TVK_BENCH_SAVE_MAIL='c:\rmail3' "$bench" --benchmark_filter='BM_LeaveMail|BM_CopyMailAndSync' \
      --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
      { echo "reader_store failed:" >&2; tail "$work/bench.err" >&2; exit 1; }
    results+=("$out")
  fi
done

python3 - "$drive/save" "${results[@]}" <<'EOF'
import json, os, statistics, sys
rounds = {}
for path in sys.argv[2:]:
    round_ = path.rsplit("result-", 1)[1].split("-")[0]
    big = path.endswith("-big.json")
    for b in json.load(open(path))["benchmarks"]:
        rounds.setdefault(round_, {})[b["name"].split("/")[0] + ("300k" if big else "")] = b
size = sum(os.path.getsize(os.path.join(sys.argv[1], f)) for f in ("incoming.mai", "incoming.nws"))
def report(title, name, reference, target):
    times = [(r[name]["real_time"], r[reference]["real_time"]) for r in rounds.values()]
    ratios = [t / ref for t, ref in times]
    print("%s: %.1f ms against %.1f ms (medians); ratio %.2f (target <= %g); per round: %s"
          % (title, statistics.median(t for t, _ in times), statistics.median(ref for _, ref in times),
             statistics.median(ratios), target, " ".join("%.2f" % x for x in ratios)))
articles = int(next(iter(rounds.values()))["BM_LoadArea"].get("articles", 0))
report("LoadArea of %d articles vs wc -l incoming.tva" % articles, "BM_LoadArea", "BM_WcArticleIndex", 2)
listed = int(next(iter(rounds.values()))["BM_OpenArticleList"].get("articles", 0))
report("opening the threaded list of a group of %d articles vs that LoadArea" % listed, "BM_OpenArticleList",
       "BM_LoadArea", 1)
report("leaving after deleting one article of %.0f MB vs cp + sync" % (size / 1e6),
       "BM_LeaveAfterDeletingOne", "BM_CopyAndSync", 2)
report("realistic mail, LoadArea with the action file's kill lines vs wc -l incoming.tva",
       "BM_LoadAreaWithKillLines", "BM_WcKillArticleIndex", 2)
report("realistic mail, 100 000 messages: leaving after deleting one vs cp + sync of incoming.mai",
       "BM_LeaveMail", "BM_CopyMailAndSync", 1.5)
report("realistic news, 100 000 articles: leaving after deleting one vs cp + sync of incoming.nws",
       "BM_LeaveNews", "BM_CopyNewsAndSync", 1.5)
if "BM_LeaveMail300k" in next(iter(rounds.values())):
    report("realistic mail, 300 000 messages: leaving after deleting one vs cp + sync of incoming.mai",
           "BM_LeaveMail300k", "BM_CopyMailAndSync300k", 1.5)
EOF
