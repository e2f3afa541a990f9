#!/usr/bin/env bash
# Times filing and folder loading against reference commands on the same
# bytes in the same run (see bench/reader_folders.cpp):
#   - filing a group of 10 000 articles into a new folder vs 1 000   (target <= 11x)
#   - the same filing of 10 000  vs  cp of the group's text + sync    (target <= 5x)
#   - filing the largest group of a realistic news spool (about 18 000 articles)
#     vs  cp of the folder text it wrote + sync                         (target <= 2x)
#   - opening a folder of 50 000 articles  vs  wc -l of its index     (target <= 3x)
#
# Usage: bench/reader_folders.sh [BUILD_DIR]     (default: build)
# Environment: TVK_BENCH_DIR (default $TMPDIR/tvk-folders-bench; the spools are
# made once and kept); ROUNDS (default 5): the script prints the medians of the
# per-round ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=${TVK_BENCH_DIR:-${TMPDIR:-/tmp}/tvk-folders-bench}
bench=$build/bench/reader_folders
[ -x "$bench" ] || { echo "missing $bench: build first" >&2; exit 1; }
mkdir -p "$work/drive_c/_dat"
printf '[TVK]\r\nuser=bench\r\nhost=example.org\r\n' >"$work/drive_c/_dat/tvk.cfg"
export TVK_DRIVE_C=$work/drive_c TVK_DISPLAY=headless
unset TVK_TRANSCRIPT TVK_FAIL TVK_CRASH

# The realistic corpus: news of 100 000 articles in 10 groups, indexed by tvkix;
# its largest group is filed in the order of its list.
gen=$build/bench/indexer_gen tvkix=$build/indexer/tvkix
real=$work/drive_c/rnews
stamp="$(cksum <"$gen" | cut -d' ' -f1) $(cksum <"$tvkix" | cut -d' ' -f1)"
if [ "$(cat "$real/.generated" 2>/dev/null)" != "$stamp" ]; then
  rm -rf "$real" && mkdir -p "$real"
  "$gen" news "$real" 100000 10 >/dev/null
  rm -f "$real/incoming.act"
  "$tvkix" -d 'c:\rnews' >/dev/null 2>"$work/rnews.err" || { echo "tvkix failed:" >&2; tail "$work/rnews.err" >&2; exit 1; }
  echo "$stamp" >"$real/.generated"
fi
export TVK_BENCH_FILE='c:\rnews'

results=()
for round in $(seq "${ROUNDS:-5}"); do
  out=$work/result-$round.json
  "$bench" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
    { echo "reader_folders failed:" >&2; tail "$work/bench.err" >&2; exit 1; }
  results+=("$out")
done

python3 - "${results[@]}" <<'PY'
import json, statistics, sys
rounds = []
for path in sys.argv[1:]:
    rounds.append({b["name"]: b["real_time"] for b in json.load(open(path))["benchmarks"]})
def report(title, name, reference, target):
    ratios = [r[name] / r[reference] for r in rounds]
    print("%s: %.1f ms against %.1f ms (medians); ratio %.2f (target <= %g); per round: %s"
          % (title, statistics.median(r[name] for r in rounds), statistics.median(r[reference] for r in rounds),
             statistics.median(ratios), target, " ".join("%.2f" % x for x in ratios)))
report("filing 10 000 articles vs 1 000", "BM_FileGroup/10000/iterations:3/real_time",
       "BM_FileGroup/1000/iterations:3/real_time", 11)
report("filing 10 000 articles vs cp + sync", "BM_FileGroup/10000/iterations:3/real_time",
       "BM_CopyAndSync/10000/iterations:3/real_time", 5)
report("realistic news: filing its largest group (%d articles) vs cp + sync of what was filed"
       % int(json.load(open(sys.argv[1]))["benchmarks"][[b["name"] for b in json.load(open(sys.argv[1]))["benchmarks"]].index(
           "BM_FileRealisticGroup/iterations:3/real_time")].get("articles", 0)),
       "BM_FileRealisticGroup/iterations:3/real_time", "BM_CopyFiledAndSync/iterations:3/real_time", 2)
report("opening a folder of 50 000 vs wc -l", "BM_OpenFolder/50000/iterations:5",
       "BM_WcFolderIndex/50000/iterations:5", 3)
PY
