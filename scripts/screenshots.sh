#!/usr/bin/env bash
# Renews the README's screenshots (docs/screenshots/*.png): the demo spool just
# indexed, before anything is read, shown by tvk's headless back end, which
# saves each screen as a 640 x 200 PNG. Run after `bash scripts/build.sh build`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TVK_BUILD:-$root/build}
out=$root/docs/screenshots
drive=$(mktemp -d)
trap 'rm -rf "$drive"' EXIT
mkdir -p "$drive/_dat" "$drive/spool" "$drive/folders" "$out"
cp "$root"/demo/spool/* "$drive/spool/"
printf '%s\r\n' '[TVK]' 'user=me' 'host=palmtop.example' 'spool=c:\spool' 'folder=c:\folders' \
  'inbox=Inbox' > "$drive/_dat/tvk.cfg"
export TVK_DRIVE_C=$drive
(cd "$drive" && "$build/indexer/tvkix" >/dev/null 2>&1)
# The group list, the Inbox's article list, its first message; then out.
printf '%s\n' 'snap:groups Enter snap:articles Enter snap:viewer Esc Esc Esc Q' > "$drive/keys"
(cd "$drive" && TVK_DISPLAY=headless TVK_KEYS="$drive/keys" TVK_SNAPS="$out" "$build/reader/tvk")
ls "$out"
