#!/usr/bin/env bash
# Times the viewer's decoding of 1 MB articles against reading the same bytes
# twice, in the same run (see bench/reader_mime.cpp); target: ratio <= 1.
#
# Usage: bench/reader_mime.sh [BUILD_DIR]     (default: build)
# Environment: ROUNDS (default 5): the script prints the medians of the
# per-round ratios.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
bench=$build/bench/reader_mime
[ -x "$bench" ] || { echo "missing $bench: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TVK_DRIVE_C=$work
results=()
for round in $(seq "${ROUNDS:-5}"); do
  out=$work/result-$round.json
  "$bench" --benchmark_out="$out" --benchmark_out_format=json >/dev/null 2>"$work/bench.err" ||
    { echo "reader_mime failed:" >&2; tail "$work/bench.err" >&2; exit 1; }
  results+=("$out")
done
python3 - "${results[@]}" <<'PY'
import json, statistics, sys
rounds = [{b["name"]: b["real_time"] for b in json.load(open(p))["benchmarks"]} for p in sys.argv[1:]]
for arg, title in (("0", "1 MB base64 attachment"), ("1", "1 MB base64 UTF-8 text"), ("2", "1 MB plain text")):
    a, b = "Decode/" + arg, "ReadTwice/" + arg
    ratios = [r[a] / r[b] for r in rounds]
    print("%s: decoding %.2f ms against reading it twice %.2f ms (medians); ratio %.2f (target <= 1); per round: %s"
          % (title, statistics.median(r[a] for r in rounds), statistics.median(r[b] for r in rounds),
             statistics.median(ratios), " ".join("%.2f" % x for x in ratios)))
PY
