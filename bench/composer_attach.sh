#!/usr/bin/env bash
# Times tvk sending a new mail with a 50 MB attachment against coreutils
# base64 encoding the same file into 72-character lines, in the same run, and
# measures tvk's peak memory (maximum resident set) with attachments of 5 MB
# and 50 MB: the encoder streams, so the figure must not grow with the file.
# tvk runs headless with a key script: F5, the fields, F10; a stand-in editor
# appends one line. Its time includes start-up and flushing the outgoing file
# to disk; base64 writes its output to a file on the same disk.
#
# Usage: bench/composer_attach.sh [BUILD_DIR]     (default: build)
# Environment: TVK_BENCH_DIR (default $TMPDIR/tvk-composer-bench; the
# attachments are made once and kept); ROUNDS (default 5).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
tvk=$build/reader/tvk
[ -x "$tvk" ] || { echo "missing $tvk: build first" >&2; exit 1; }
work=${TVK_BENCH_DIR:-${TMPDIR:-/tmp}/tvk-composer-bench}
drive=$work/drive_c
mkdir -p "$drive/_dat" "$drive/sp" "$drive/fo"
printf '#!/bin/sh\nprintf "See the attachment.\\n" >> "$1"\n' >"$work/edit.sh"
chmod +x "$work/edit.sh"
printf '[TVK]\r\nuser=bench\r\nhost=example.org\r\nspool=c:\\sp\r\nfolder=c:\\fo\r\nresume=0\r\neditor=%s\r\n' \
  "$work/edit.sh" >"$drive/_dat/tvk.cfg"
export TVK_DRIVE_C=$drive TVK_DISPLAY=headless
unset TVK_TRANSCRIPT TVK_FAIL TVK_CRASH

for mb in 5 50; do
  file=$drive/att$mb.bin
  [ "$(stat -c %s "$file" 2>/dev/null || echo 0)" = $((mb * 1048576)) ] ||
    head -c $((mb * 1048576)) /dev/urandom >"$file"
  printf 'F5 "bob@example.org" Tab Tab "Big" Tab "c:\\att%s.bin" F10 Q\n' "$mb" >"$work/keys$mb"
done

now() { date +%s.%N; }

# tvk_run MB: seconds and peak KB of one tvk run that queues the attachment.
tvk_run() {
  rm -f "$drive"/sp/outgoing.* "$drive/fo/outgoing.seq"
  local start end
  start=$(now)
  /usr/bin/time -f %M -o "$work/rss" env TVK_KEYS="$work/keys$1" "$tvk"
  end=$(now)
  [ -s "$drive/sp/outgoing.m00" ] || { echo "tvk queued nothing" >&2; exit 1; }
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(cat "$work/rss")"
}

# base64_run MB: seconds and peak KB of coreutils base64 on the same file.
base64_run() {
  local start end
  start=$(now)
  /usr/bin/time -f %M -o "$work/rss" base64 -w 72 "$drive/att$1.bin" >"$work/reference.b64"
  sync "$work/reference.b64"
  end=$(now)
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }') $(cat "$work/rss")"
}

# The attachment that tvk sent decodes to the file itself.
tvk_run 5 >/dev/null
tr -d '\r' <"$drive/sp/outgoing.m00" |
  awk '/^Content-Disposition: inline/ { getline; part = 1; next } part && /^$/ { exit } part' |
  base64 -d | cmp - "$drive/att5.bin" || { echo "the sent attachment differs from the file" >&2; exit 1; }

cat "$drive"/att*.bin >/dev/null  # warm the page cache
rounds=${ROUNDS:-5}
for round in $(seq "$rounds"); do
  echo "$round $(tvk_run 50) $(base64_run 50) $(tvk_run 5)"
done | awk '
  function median(a, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
  }
  { n++; t50[n] = $2; m50[n] = $3; b[n] = $4; bm[n] = $5; m5[n] = $7; r[n] = $4 / $2 }
  END {
    printf "50 MB attachment: tvk %.2f s, base64 -w 72 %.2f s (medians); speed ratio tvk/base64 %.2f (target >= 0.33)\n",
      median(t50, n), median(b, n), median(r, n)
    printf "tvk peak memory: %d KB with 5 MB, %d KB with 50 MB (base64: %d KB)\n", median(m5, n), median(m50, n), median(bm, n)
  }'
