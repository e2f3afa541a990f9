#!/usr/bin/env bash
# Times tvkix on large generated spools against grep counting the same
# article starts, in alternating runs, and measures its peak memory and how
# its time grows from 100 000 to 300 000 messages.
#
# Usage: bench/indexer_bench.sh [BUILD_DIR]     (default: build)
# Environment: ROUNDS (default 5), TVK_BENCH_DIR (default $TMPDIR/tvk-indexer-bench;
# kept between runs, the spools are generated only once), COUNT (default 100000),
# TVKIX (another tvkix binary to time, default BUILD_DIR/indexer/tvkix).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${ROUNDS:-5}
count=${COUNT:-100000}
work=${TVK_BENCH_DIR:-${TMPDIR:-/tmp}/tvk-indexer-bench}
tvkix=${TVKIX:-$build/indexer/tvkix}
gen=$build/bench/indexer_gen
for program in "$tvkix" "$gen"; do
  [ -x "$program" ] || { echo "missing $program: build first" >&2; exit 1; }
done

drive=$work/drive_c
mkdir -p "$drive/_dat"
printf '[TVK]\r\nuser=bench\r\nhost=example.org\r\n' >"$drive/_dat/tvk.cfg"
export TVK_DRIVE_C=$drive

# generate KIND DIR COUNT: runs the generator unless DIR already holds that spool.
generate() {
  local kind=$1 dir=$drive/$2 n=$3 stamp
  stamp="$kind $n $(cksum <"$gen" | cut -d' ' -f1)"
  if [ "$(cat "$dir/.generated" 2>/dev/null)" != "$stamp" ]; then
    rm -rf "$dir" && mkdir -p "$dir"
    "$gen" "$kind" "$dir" "$n"
    echo "$stamp" >"$dir/.generated"
  fi
}
generate mail mail "$count"
generate news news "$count"
generate mail mail3 $((count * 3))

now() { date +%s%N; }
# Seconds that a command takes, its output discarded.
seconds() {
  local t0 t1
  t0=$(now)
  "$@" >/dev/null 2>"$work/last.err" || { echo "failed: $*" >&2; tail -3 "$work/last.err" >&2; exit 1; }
  t1=$(now)
  awk -v ns=$((t1 - t0)) 'BEGIN { printf "%.3f", ns / 1e9 }'
}
indexer() { "$tvkix" -d "c:\\$1"; }
count_starts() { grep -c "$1" "$2" | cat; }   # through a pipe: grep stops early when writing to /dev/null

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# Check that the indexer runs through before timing it.
for spool in mail news mail3; do
  indexer $spool >/dev/null 2>"$work/$spool.err" || { echo "tvkix failed on $spool:" >&2; tail -3 "$work/$spool.err" >&2; exit 1; }
done
count_starts '^From ' "$drive/mail/incoming.mai" >/dev/null   # warm the page cache
count_starts '^Path: ' "$drive/news/incoming.nws" >/dev/null

declare -a mailRatios newsRatios scaleRatios mailTimes newsTimes grepMail grepNews
for ((r = 0; r < rounds; r++)); do
  tm=$(seconds indexer mail); gm=$(seconds count_starts '^From ' "$drive/mail/incoming.mai")
  tn=$(seconds indexer news); gn=$(seconds count_starts '^Path: ' "$drive/news/incoming.nws")
  t3=$(seconds indexer mail3); t1=$(seconds indexer mail)
  mailTimes+=("$tm"); newsTimes+=("$tn"); grepMail+=("$gm"); grepNews+=("$gn")
  mailRatios+=("$(ratio "$tm" "$gm")"); newsRatios+=("$(ratio "$tn" "$gn")"); scaleRatios+=("$(ratio "$t3" "$t1")")
  echo "round $((r + 1)): mail tvkix ${tm}s grep ${gm}s; news tvkix ${tn}s grep ${gn}s; ${count}x3 mail ${t3}s vs ${t1}s" >&2
done

peak() {  # bytes of peak memory per article of a run
  /usr/bin/time -f %M -o "$work/peak.kb" "$tvkix" -d "c:\\$1" >/dev/null 2>&1 || { echo "tvkix failed on $1" >&2; exit 1; }
  awk -v n="$2" '{ kb = $1 } END { printf "%.0f", kb * 1024 / n }' "$work/peak.kb"
}
peakMail=$(peak mail "$count")
peakNews=$(peak news "$count")
peakMail3=$(peak mail3 $((count * 3)))

echo "tvkix / grep, mail ($count messages):  median $(median "${mailRatios[@]}")  (target <= 1.5; tvkix $(median "${mailTimes[@]}")s, grep $(median "${grepMail[@]}")s)"
echo "tvkix / grep, news ($count articles):  median $(median "${newsRatios[@]}")  (target <= 1.5; tvkix $(median "${newsTimes[@]}")s, grep $(median "${grepNews[@]}")s)"
echo "tvkix time, $((count * 3)) / $count messages:  median $(median "${scaleRatios[@]}")  (target <= 3.3)"
echo "peak memory per article: mail $peakMail B, news $peakNews B, $((count * 3)) mail $peakMail3 B  (target <= 300)"
