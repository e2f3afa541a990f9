#!/usr/bin/env bash
# Bytes tvk sends to a terminal: a full first screen, and per key of a list
# scroll (KEYS presses of Down, default 200, over an article list of COUNT
# messages, default 400, and PgDn to its end),
# measured on the pane's output in tmux (pipe-pane), beside less scrolling a
# text of the same lines with the same keys in the same run.
# Usage: bash bench/terminal_scroll.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
count=${COUNT:-400}
keys=${KEYS:-200}  # Down presses
work=$(mktemp -d)
socket=tvk_bench_$$
tmux="tmux -L $socket -f $work/tmux.conf"
trap '$tmux kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal screen\n' >"$work/tmux.conf"

drive=$work/drive
mkdir -p "$drive/_dat" "$drive/spool" "$drive/folders"
printf '%s\r\n' '[TVK]' 'user=me' 'host=example.org' 'spool=c:\spool' 'folder=c:\folders' \
  'linegap=0' >"$drive/_dat/tvk.cfg"
for i in $(seq 1 "$count"); do
  printf 'From sender%d@example.org Mon Mar  3 09:00:00 2003\r\nFrom: Sender %d <sender%d@example.org>\r\nSubject: Message number %d about the boat\r\n\r\nText %d.\r\n\r\n' \
    "$i" "$i" "$i" "$i" "$i"
  printf 'Sender %-4d Message number %d about the boat\n' "$i" "$i" >>"$work/lines.txt"
done >"$drive/spool/incoming.mai"
(cd "$drive" && TVK_DRIVE_C=$drive "$build/indexer/tvkix" >/dev/null 2>&1)

settle() {  # until the pane stops changing
  local last now same=0
  last=$($tmux capture-pane -p)
  while [ $same -lt 5 ]; do
    sleep 0.05
    now=$($tmux capture-pane -p)
    if [ "$now" = "$last" ]; then same=$((same + 1)); else same=0; fi
    last=$now
  done
}

# measure <file> <command> <keys to open> <key> <presses>: bytes of the first
# screen, and bytes per key press after opening
measure() {
  local out=$1 command=$2 open=$3 key=$4 presses=$5
  : >"$out"
  $tmux new-session -d -x 80 -y 25 "sleep 0.3; $command"
  $tmux pipe-pane -o "cat >>'$out'"
  sleep 0.5
  settle
  local first base total
  first=$(stat -c %s "$out")
  if [ -n "$open" ]; then $tmux send-keys "$open"; settle; fi
  base=$(stat -c %s "$out")
  for _ in $(seq 1 "$presses"); do $tmux send-keys "$key"; done
  settle
  total=$(stat -c %s "$out")
  $tmux kill-server 2>/dev/null || true
  echo "$first $(((total - base) / presses))"
}

tvk="cd '$drive' && TVK_DRIVE_C='$drive' TVK_DISPLAY=terminal '$build/reader/tvk'"
less="less -S '$work/lines.txt'"
pages=$((count / 25))
read -r tvkFirst tvkDown < <(measure "$work/tvk.down" "$tvk" Enter Down "$keys")
read -r _ tvkPage < <(measure "$work/tvk.page" "$tvk" Enter NPage "$pages")
read -r lessFirst lessDown < <(measure "$work/less.down" "$less" "" Down "$keys")
read -r _ lessPage < <(measure "$work/less.page" "$less" "" NPage "$pages")
printf '%-34s %10s %10s\n' "bytes sent to the terminal" tvk less
printf '%-34s %10s %10s\n' "first screen" "$tvkFirst" "$lessFirst"
printf '%-34s %10s %10s\n' "per Down key, list of $count" "$tvkDown" "$lessDown"
printf '%-34s %10s %10s\n' "per PgDn key" "$tvkPage" "$lessPage"
