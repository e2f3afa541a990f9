#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan and UBSan) in build-fuzz and runs
# each for SECONDS (default 60) or TVK_FUZZ_RUNS executions (default 10^7),
# whichever comes first, at most TVK_FUZZ_JOBS (default 4) at once.
#   scripts/fuzz.sh [SECONDS] [TARGET...]   run (all targets when none named)
#   scripts/fuzz.sh seeds                   remake tests/fuzz/seeds from the fixtures
#   scripts/fuzz.sh smoke                   every target briefly and repeatably (the tests' step)
# Each target starts from tests/fuzz/seeds/<target> and tests/fuzz/regressions/<target>
# and keeps its growing corpus in build-fuzz/corpus/<target>. A failing input is
# written to build-fuzz/findings/<target>/; once fixed, copy it into
# tests/fuzz/regressions/<target>/, where the ordinary tests replay it.
# One line per target goes to build-fuzz/campaign.txt: executions, cov, ft, findings.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
targets_all=(config actions headers records bdf keyscript indexer roundtrip store composer mimewords transfer charset mimeparts sync keyfind)
mark=$'\n#~#~\n'
# The committed inputs of a target: its seeds and its regressions, where present.
inputs() { local d; for d in seeds regressions; do [ -d "$root/tests/fuzz/$d/$1" ] && echo "$root/tests/fuzz/$d/$1"; done; true; }

build() {
  TVK_JOBS=${TVK_JOBS:-4} bash "$root/scripts/build.sh" build-fuzz -DTVK_FUZZ=ON -DTVK_BENCH=OFF \
    -DTVK_WERROR=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
}

# Seeds: the demo spool, the test fonts and small hand-made files.
put() { mkdir -p "$(dirname "$1")"; printf '%s' "$2" > "$1"; }
slurp() { local text; text=$(cat "$1"; printf x); printf '%s' "${text%x}"; }  # keeps final line ends
slurp_into() { local text; text=$(cat "$2"; printf x); printf -v "$1" '%s' "${text%x}"; }
seeds() {
  local s=$root/tests/fuzz/seeds demo=$root/demo/spool tmp
  rm -rf "$s"; mkdir -p "$s"
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' RETURN
  local mai nws idx act
  slurp_into mai "$demo/incoming.mai"; slurp_into nws "$demo/incoming.nws"
  slurp_into idx "$demo/incoming.idx"; slurp_into act "$demo/incoming.act"
  put "$s/config/demo" $'[TVK]\r\nuser=me\r\nhost=palmtop.example\r\nspool=c:\\spool\r\nfolder=c:\\folders\r\n'"prefix='> '"$'\r\nreserve=0x100 ; bytes\r\n[ALIAS]\r\nann=ann@example.org\r\n'
  put "$s/actions/demo" $'\x02'"$act"
  put "$s/actions/nomailsort" $'\x01'"$act"
  put "$s/headers/mail" $'\x04'"${mai%%$'\r\n\r\n'*}"$'\r\n\r\nbody\r\n'
  put "$s/headers/folded" $'\x04Subject: Long\r\n  folded\r\nFrom:Ann\r\n\t<a@x>\r\n\r\nbody\r\n'
  put "$s/headers/reply" $'\x03To: "Ann" <ann@x>\r\nNewsgroups: a.b\r\nSubject: Re: re:RE: Plans \r\n\r\n'
  cp "$root/tests/fixtures/screen/tiny.bdf" "$s/bdf/" 2>/dev/null || { mkdir -p "$s/bdf"; cp "$root/tests/fixtures/screen/tiny.bdf" "$s/bdf/"; }
  put "$s/keyscript/keys" $'F1 Down Enter "a \\"b\\" c:\\\\x" # comment\nsnap:one KP8 Zoom q Esc\n'
  # tvksync's: an old mailbox, a fetched message and a fetched article.
  local fetched article
  slurp_into fetched "$root/demo/fetch/mail/1.eml"; slurp_into article "$root/demo/fetch/news/rec/boats/sail/1"
  put "$s/sync/demo" $'From a Mon Mar  3 09:00:00 2003\r\nSubject: Old\r\n\r\nold\r\n'"$mark$fetched$mark$article"
  put "$s/sync/lf_box" $'From a Mon Mar  3 09:00:00 2003\nSubject: LF box\n\nold'"$mark"$'From x@y Tue Mar  4 10:00:00 2003\r\nSubject: kept envelope\r\n\r\n>From quoted\r\nFrom not\r\n'"$mark"$'Path: y\r\nSubject: crlf\r\n\r\n\x01\x01\x01 three\r\n'
  # The key finder's: a count byte, keys as a length byte (1 + byte % 12) and
  # their bytes, then the text.
  put "$s/keyfind/kill_lines" $'\x04\x03free\x01[a\x05money!\x0c!\x0acompiler reRe: free money!!! [ad] compiler report\r\nAnn\r\n123 0 6\r\nfree money'
  put "$s/keyfind/overlap" $'\x01\x02abc\x02bcaabcabcabca'
  local text=""; for i in 1 2 3 4 5 6 7 8 9 10; do text+=$'ab !\r\nbab ab !'; done
  put "$s/keyfind/many" $'\x07\x01ab\x02b a\x01 !\x03ab !\x01!\r\x0ca\x02bab\x06ab ab !'"$text"
  local bare=${nws//$'\x01\x01\x01\x01\r\n'/}
  for t in indexer roundtrip; do
    put "$s/$t/demo" $'\x40'"$mai$mark$nws$mark$idx$mark$act"
    put "$s/$t/demo_c" $'\x01'"$mai$mark$nws$mark$idx$mark$act"
    put "$s/$t/bare_news" $'\x1e'"$mark$bare$mark$mark$act"
  done
  # The store's seeds are the demo spool as tvkix indexes it.
  mkdir -p "$tmp/_dat" "$tmp/spool"
  printf '[TVK]\r\nuser=me\r\nhost=example.org\r\n' > "$tmp/_dat/tvk.cfg"
  cp "$demo"/incoming.* "$tmp/spool/"
  TVK_DRIVE_C=$tmp "$root/build-fuzz/indexer/tvkix" -d 'c:\spool' >/dev/null 2>&1
  local sp=$tmp/spool
  mkdir -p "$s/records"; cp "$sp/incoming.tvg" "$sp/incoming.tva" "$demo/incoming.idx" "$s/records/"
  area() {
    local first=1 f
    for f in tvg tva mai nws idx; do
      [ $first = 1 ] || printf '%s' "$mark"; first=0
      slurp "$sp/incoming.$f"
    done
  }
  mkdir -p "$s/store"; { printf '\x0c'; area; } > "$s/store/demo"
  TVK_DRIVE_C=$tmp "$root/build-fuzz/indexer/tvkix" -c -d 'c:\spool' >/dev/null 2>&1
  { printf '\x26'; area; } > "$s/store/compressed"
  local a1=$'From: Ann <ann@x>\r\nSubject: One\r\n\r\nText\r\n' a2=$'From: Bob <bob@x>\r\nSubject: Two\r\n\r\n'
  local sep=$'\x01\x01\x01\x01\r\n'
  put "$s/store/folder" $'\x05'$'00001\r\n00002 001 fold Saved\r\n'"$mark"$'One\r\nAnn\r\n'"${#a1} 0 6"$'\r\nTwo\r\nBob\r\n'"${#a2} 8 $((6 + ${#a1} + 12))"$'\r\n'"$mark$sep$a1$sep$sep$a2$sep"
  # The MIME decoders start from the real messages of the decoding tests.
  local m f n=0
  mkdir -p "$s/mimeparts" "$s/mimewords" "$s/transfer" "$s/charset"
  for m in "$root"/tests/fixtures/mime/*.txt; do
    n=$((n + 1)); f=$(basename "$m" .txt)
    { printf "\\x$(printf %02x $((n * 37 % 256)))"; cat "$m"; } > "$s/mimeparts/$f"
    grep -i -A3 '^subject:\|^from:' "$m" > "$s/mimewords/$f" || true
    sed -n '/^$/,$p' "$m" | head -c 2000 > "$s/transfer/$f"
  done
  put "$s/mimewords/words" '=?utf-8?q?J=C3=BCrgen?= =?UTF-8?B?SsO8cmdlbg==?= =?iso-8859-15?q?=A4?= Gr'$'\xc3\xbc''e'
  put "$s/transfer/quoted" $'caf=C3=A9 soft=\r\nline  \r\n=G1 =4\r\nSGVsbG8=\r\n'
  put "$s/charset/utf8" $'\x01Gr\xc3\xbc\xc3\x9fe \xe2\x80\x99 \xe2\x82\xac &eacute; &#x2019; &amp;'
  put "$s/charset/sjis" $'\x05\x82\xa0\x82\xa2 abc'
}

run_one() {  # target seconds
  local t=$1 secs=$2 out=$root/build-fuzz
  mkdir -p "$out/corpus/$t" "$out/findings/$t" "$out/logs"
  (TMPDIR=${TVK_FUZZ_TMP:-/dev/shm} "$out/tests/fuzz/fuzz_$t" -artifact_prefix="$out/findings/$t/" \
     -max_total_time="$secs" -runs="${TVK_FUZZ_RUNS:-10000000}" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 \
     -print_final_stats=1 "$out/corpus/$t" $(inputs "$t") \
     > "$out/logs/$t.log" 2>&1) || true
  local execs cov ft found
  execs=$(grep -o 'number_of_executed_units: *[0-9]*' "$out/logs/$t.log" | tail -1 | grep -o '[0-9]*$' || true)
  [ -n "$execs" ] || execs=$(grep -o '^#[0-9][0-9]*' "$out/logs/$t.log" | tail -1 | tr -d '#' || true)
  cov=$(grep -o 'cov: [0-9]*' "$out/logs/$t.log" | tail -1 | grep -o '[0-9]*' || echo 0)
  ft=$(grep -o 'ft: [0-9]*' "$out/logs/$t.log" | tail -1 | grep -o '[0-9]*' || echo 0)
  found=$(find "$out/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | wc -l)
  printf '%-10s execs %-10s cov %-6s ft %-6s findings %s\n' "$t" "${execs:-0}" "${cov:-0}" "${ft:-0}" "$found" \
    | tee -a "$out/campaign.txt"
}

# A fixed seed and number of runs per target, in a throw-away corpus: the
# same inputs on every machine, a few seconds each.
smoke_one() {
  local t=$1 runs=30000 dir
  case $t in indexer|roundtrip|store) runs=800 ;; mimeparts|keyfind) runs=4000 ;; esac
  dir=$(mktemp -d)
  mkdir "$dir/corpus"
  if ! TMPDIR=/dev/shm "$root/build-fuzz/tests/fuzz/fuzz_$t" -seed=1 -runs=$runs -timeout=20 -close_fd_mask=3 \
          -artifact_prefix="$dir/" "$dir/corpus" $(inputs "$t") > "$dir/log" 2>&1; then
    echo "FUZZ: fuzz_$t failed:"; tail -40 "$dir/log"; rm -rf "$dir"; return 1
  fi
  echo "fuzz_$t: $(grep -o 'cov: [0-9]* ft: [0-9]*' "$dir/log" | tail -1) after $runs runs"
  rm -rf "$dir"
}

if [ "${1:-}" = smoke ]; then
  build >/dev/null
  status=0
  for t in "${targets_all[@]}"; do smoke_one "$t" || status=1; done
  exit $status
fi
if [ "${1:-}" = seeds ]; then
  build >/dev/null
  seeds
  exit 0
fi
secs=${1:-60}; shift || true
targets=("$@"); [ ${#targets[@]} -gt 0 ] || targets=("${targets_all[@]}")
build
jobs=${TVK_FUZZ_JOBS:-4}
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_one "$t" "$secs" &
done
wait
failed=0
for t in "${targets[@]}"; do
  if find "$root/build-fuzz/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | grep -q .; then
    echo "FUZZ: findings for $t in build-fuzz/findings/$t (log: build-fuzz/logs/$t.log)"; failed=1
  fi
done
exit $failed
