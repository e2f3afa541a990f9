#!/usr/bin/env bash
# Renews the README's screenshots (docs/screenshots/*.png): the demo spool as
# scripts/demo.sh lays it out, shown by tvk's headless back end, which saves
# each screen as a 640 x 200 PNG. Run after `bash scripts/build.sh build`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TVK_BUILD:-$root/build}
DISPLAY= WAYLAND_DISPLAY= bash "$root/scripts/demo.sh" >/dev/null 2>&1
drive=$root/demo/run/drive_c
out=$root/docs/screenshots
mkdir -p "$out"
keys=$(mktemp)
trap 'rm -f "$keys"' EXIT
# The group list, the Inbox's article list, its first message; then out.
printf '%s\n' 'snap:groups Enter snap:articles Enter snap:viewer Esc Esc Esc Q' > "$keys"
(cd "$drive" && TVK_DRIVE_C=$drive TVK_DISPLAY=headless TVK_KEYS=$keys TVK_SNAPS=$out "$build/reader/tvk")
ls "$out"
