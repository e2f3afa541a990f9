#!/usr/bin/env bash
# Times tvkix on large generated spools against grep counting the same
# article starts, in alternating runs, measures its peak memory and how its
# time grows from 100 000 to 300 000 messages, and times mairix building a new
# database over the same mailbox.
#
# Usage: bench/indexer_bench.sh [BUILD_DIR]     (default: build)
# Environment: ROUNDS (default 7), MAIRIX_ROUNDS (default 3; 0 leaves mairix
# out), TVK_BENCH_DIR (default $TMPDIR/tvk-indexer-bench; kept between runs,
# the spools are generated only once), COUNT (default 100000), TVKIX (another
# tvkix binary to time, default BUILD_DIR/indexer/tvkix), REFERENCE_TVKIX (a
# tvkix whose index files the timed one must reproduce byte for byte).
# tvkix scans on a second core where it may use one; each round also times it
# held to one core (taskset -c 0). The script prints the machine's load with
# each round.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
rounds=${ROUNDS:-7}
mairixRounds=${MAIRIX_ROUNDS:-3}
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
generate simple-mail smail "$count"
generate simple-news snews "$count"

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
one_core() { taskset -c 0 "$tvkix" -d "c:\\$1"; }
count_starts() { grep -c "$1" "$2" | cat; }   # through a pipe: grep stops early when writing to /dev/null

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }

# Check that the indexer runs through before timing it, and that it writes
# what the reference writes.
for spool in mail news mail3 smail snews; do
  indexer $spool >/dev/null 2>"$work/$spool.err" || { echo "tvkix failed on $spool:" >&2; tail -3 "$work/$spool.err" >&2; exit 1; }
  if [ -n "${REFERENCE_TVKIX:-}" ]; then
    for f in tva tvg; do cp "$drive/$spool/incoming.$f" "$work/$spool.$f"; done
    "$REFERENCE_TVKIX" -d "c:\\$spool" >/dev/null 2>&1
    for f in tva tvg; do
      cmp -s "$drive/$spool/incoming.$f" "$work/$spool.$f" || { echo "incoming.$f of $spool differs from the reference" >&2; exit 1; }
    done
    echo "$spool: incoming.tva and incoming.tvg the same as the reference's" >&2
  fi
done
mailFile=$drive/mail/incoming.mai
cat "$drive"/{mail,news,mail3,smail,snews}/incoming.* >/dev/null   # warm the page cache

declare -a mailRatios newsRatios scaleRatios smailRatios snewsRatios mailTimes newsTimes grepMail grepNews
declare -a oneMailRatios oneNewsRatios oneScaleRatios
for ((r = 0; r < rounds; r++)); do
  tm=$(seconds indexer mail); gm=$(seconds count_starts '^From ' "$mailFile")
  tn=$(seconds indexer news); gn=$(seconds count_starts '^Path: ' "$drive/news/incoming.nws")
  t3=$(seconds indexer mail3); t1=$(seconds indexer mail)
  ts=$(seconds indexer smail); gs=$(seconds count_starts '^From ' "$drive/smail/incoming.mai")
  tsn=$(seconds indexer snews); gsn=$(seconds count_starts '^Path: ' "$drive/snews/incoming.nws")
  om=$(seconds one_core mail); on=$(seconds one_core news); o3=$(seconds one_core mail3)
  oneMailRatios+=("$(ratio "$om" "$gm")"); oneNewsRatios+=("$(ratio "$on" "$gn")"); oneScaleRatios+=("$(ratio "$o3" "$om")")
  mailTimes+=("$tm"); newsTimes+=("$tn"); grepMail+=("$gm"); grepNews+=("$gn")
  mailRatios+=("$(ratio "$tm" "$gm")"); newsRatios+=("$(ratio "$tn" "$gn")"); scaleRatios+=("$(ratio "$t3" "$t1")")
  smailRatios+=("$(ratio "$ts" "$gs")"); snewsRatios+=("$(ratio "$tsn" "$gsn")")
  echo "round $((r + 1)): mail tvkix ${tm}s grep ${gm}s; news tvkix ${tn}s grep ${gn}s; ${count}x3 mail ${t3}s vs ${t1}s;" \
    "simple mail ${ts}s grep ${gs}s, news ${tsn}s grep ${gsn}s; one core: mail ${om}s news ${on}s ${count}x3 ${o3}s; load $(cut -d' ' -f1 /proc/loadavg)" >&2
done

# mairix building a new database over the same mailbox, each time from nothing.
# mairix takes at most 65 536 messages from one mbox file, so it reads the
# mailbox as two files cut at a message start in the middle.
declare -a mairixRatios mairixTimes
if [ "$mairixRounds" -gt 0 ]; then
  command -v mairix >/dev/null || { echo "mairix is missing (scripts/setup.sh installs it)" >&2; exit 1; }
  if [ ! "$work/mairix-2.mbox" -nt "$mailFile" ]; then
    awk -v half=$((count / 2)) -v dir="$work" 'BEGIN { out = dir "/mairix-1.mbox" }
      /^From / { if (++n == half + 1) { close(out); out = dir "/mairix-2.mbox" } } { print > out }' "$mailFile"
  fi
  printf 'base=%s\nmbox=mairix-1.mbox:mairix-2.mbox\ndatabase=%s/mairix.db\nmfolder=%s/mairix-found\n' \
    "$work" "$work" "$work" >"$work/mairixrc"
  fresh_mairix() { rm -f "$work/mairix.db"; mairix -f "$work/mairixrc"; }
  for ((r = 0; r < mairixRounds; r++)); do
    tx=$(seconds fresh_mairix); tm=$(seconds indexer mail)
    mairixTimes+=("$tx"); mairixRatios+=("$(ratio "$tx" "$tm")")
    echo "mairix round $((r + 1)): mairix ${tx}s tvkix ${tm}s" >&2
  done
fi

peak() {  # bytes of peak memory per article of a run
  /usr/bin/time -f %M -o "$work/peak.kb" "$tvkix" -d "c:\\$1" >/dev/null 2>&1 ||
    { echo "tvkix failed on $1" >&2; exit 1; }
  awk -v n="$2" '{ kb = $1 } END { printf "%.0f", kb * 1024 / n }' "$work/peak.kb"
}
peakMail=$(peak mail "$count")
peakNews=$(peak news "$count")
peakMail3=$(peak mail3 $((count * 3)))

size() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.0f MB", b / 1e6 }'; }
echo "machine: $(nproc) cores (grep uses one, tvkix two); load average at the end $(cut -d' ' -f1-3 /proc/loadavg)"
echo "tvkix / grep, mail ($count messages, $(size "$mailFile")):  median $(median "${mailRatios[@]}")  (target <= 1.0; tvkix $(median "${mailTimes[@]}")s, grep $(median "${grepMail[@]}")s)"
echo "tvkix / grep, news ($count articles in 20 groups, $(size "$drive/news/incoming.nws")):  median $(median "${newsRatios[@]}")  (target <= 1.0; tvkix $(median "${newsTimes[@]}")s, grep $(median "${grepNews[@]}")s)"
echo "tvkix time, $((count * 3)) / $count messages:  median $(median "${scaleRatios[@]}")  (target <= 3.1)"
echo "peak memory per article: mail $peakMail B, news $peakNews B, $((count * 3)) mail $peakMail3 B  (target <= 200)"
echo "tvkix on one core: / grep mail $(median "${oneMailRatios[@]}"), news $(median "${oneNewsRatios[@]}"); $((count * 3)) / $count $(median "${oneScaleRatios[@]}")"
echo "simple corpus, tvkix / grep:  mail $(median "${smailRatios[@]}"), news $(median "${snewsRatios[@]}")"
if [ "$mairixRounds" -gt 0 ]; then
  echo "mairix / tvkix, new database over the same mailbox:  median $(median "${mairixRatios[@]}")  (mairix $(median "${mairixTimes[@]}")s)"
fi
