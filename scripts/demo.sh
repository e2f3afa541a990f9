#!/usr/bin/env bash
# Runs the demo: copies the demo spool (demo/spool) into a fresh drive C: under
# demo/run, writes its configuration, indexes the spool with tvkix and shows
# the result. Run after `bash scripts/build.sh build`.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TVK_BUILD:-$root/build}
tvkix=$build/indexer/tvkix
if [ ! -x "$tvkix" ]; then
  echo "demo: $tvkix not found; run 'bash scripts/build.sh build' first" >&2
  exit 1
fi

run=$root/demo/run
drive=$run/drive_c
rm -rf "$run"
mkdir -p "$drive/_dat" "$drive/spool" "$drive/folders"
cp "$root"/demo/spool/* "$drive/spool/"
printf '%s\r\n' '[TVK]' 'user=me' 'host=palmtop.example' 'spool=c:\spool' 'folder=c:\folders' \
  'inbox=Inbox' "editor=sh '$root/demo/editor.sh'" 'resume=0' > "$drive/_dat/tvk.cfg"
export TVK_DRIVE_C=$drive

echo "== tvkix on the demo spool (drive C: is $drive)"
(cd "$drive" && "$tvkix")
echo
echo "== incoming.tvg (article count, type 002 mail / 001 news, file base, group)"
tr -d '\r' < "$drive/spool/incoming.tvg"
echo
echo "== incoming.tva, first records (subject, author, length flags offset)"
tr -d '\r' < "$drive/spool/incoming.tva" | head -n 15
if [ -f "$drive/spool/chess.txt" ]; then
  echo
  echo "== written by the Write rule: spool/chess.txt"
  tr -d '\r' < "$drive/spool/chess.txt"
fi

# ---- Writing: a reply, a follow-up and a new mail with an attachment ---------
# tvk runs once with a key script; the demo's editor (demo/editor.sh, set as
# editor in tvk.cfg) appends a line to each message instead of opening.
echo
echo "== tvk, scripted: reply to the first mail, follow up the first article of"
echo "   alt.folklore.computers, and a new mail with a picture attached"
mkdir -p "$drive/attach"
printf 'GIF89a\001\000\001\000\000\000\000;' >"$drive/attach/boat.gif"
cat >"$run/write.keys" <<'KEYS'
Enter Enter R F10 Esc Esc             # Inbox, its first mail, R replies, F10 sends
Down Down Down Enter R F10 Esc Esc    # alt.folklore.computers: R follows up
F5 "anna@example.org" Tab Tab "Photos from the boat" Tab "c:\attach\*.gif" F10
F3 snap:replies Enter snap:mail_replies Esc Esc   # the replies area shows them
Q
KEYS
(cd "$drive" && TVK_DISPLAY=headless TVK_KEYS="$run/write.keys" TVK_SNAPS="$run" \
  TVK_TRANSCRIPT="$run/write.log" "$build/reader/tvk")
for file in "$drive"/spool/outgoing.*; do
  echo
  echo "-- spool/$(basename "$file")"
  tr -d '\r' <"$file" | head -n 24
done
echo
echo "(pictures of the replies area: $run/replies.png, $run/mail_replies.png)"

# ---- Folders: filing, write-to-file, a kill entry, import, rename, reorder ----
echo
echo "== tvk, scripted: file a thread of comp.sys.palmtops into a new folder, write an"
echo "   article to c:\\saved.txt, kill a subject, import a text file, then rename and"
echo "   reorder the folders"
mkdir -p "$drive/notes"
printf 'Subject: Boat jobs\nFrom: Me <me@palmtop.example>\n\nRope, shackles, sail tape.\n' >"$drive/notes/boat.txt"
back17="Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace"
back17="$back17 Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace"
cat >"$run/folders.keys" <<KEYS
Down Down Down Down Enter                 # comp.sys.palmtops
s $back17 "Palmtop notes" Enter Enter     # its first thread into a new folder
Enter w "c:\\saved.txt" Enter Esc         # the next article written to a file
k Enter Esc Esc                           # its subject killed, and the line added
F9 "c:\\notes\\*.txt" Tab Enter           # import as mail
Enter Enter $back17 "Notes" Enter Enter   # its own subject and author, a new folder
F2 snap:folders Enter Enter snap:folder_article Esc Esc
Down F7 Backspace Backspace Backspace Backspace Backspace "Boat notes" Enter KP8 snap:folders_renamed Esc
Q
KEYS
(cd "$drive" && TVK_DISPLAY=headless TVK_KEYS="$run/folders.keys" TVK_SNAPS="$run" \
  TVK_TRANSCRIPT="$run/folders.log" "$build/reader/tvk")
echo
echo "-- folders/folders.tvg (article count, 001 news / 002 mail, file base, folder)"
tr -d '\r' <"$drive/folders/folders.tvg"
for index in "$drive"/folders/*.tva; do
  echo "-- folders/$(basename "$index")"
  tr -d '\r' <"$index"
done
echo "-- saved.txt, first lines"
tr -d '\r' <"$drive/saved.txt" | head -n 6
echo "-- spool/incoming.act, last line (the kill entry; tvkix applies it to every later delivery)"
tr -d '\r' <"$drive/spool/incoming.act" | tail -n 1
echo "(pictures of the folder area: $run/folders.png, $run/folder_article.png, $run/folders_renamed.png)"

# ---- The reader joins the demo here ----------------------------------------
tvk=$build/reader/tvk
echo
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "== tvk on the demo spool, in a window (Enter opens, Esc goes back, Q quits at the main screen)"
  (cd "$drive" && TVK_DISPLAY=sdl "$tvk")
else
  cat <<TEXT
== tvk: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the
   reader is not opened. To read the demo in a window, run from a desktop session:

     TVK_DRIVE_C=$drive $tvk

   To run it without a window, give it keys and look at its transcript and pictures:

     printf '%s\n' 'snap:groups Enter snap:articles Enter snap:article Esc Esc Esc Q' > /tmp/tvk.keys
     TVK_DRIVE_C=$drive TVK_DISPLAY=headless TVK_KEYS=/tmp/tvk.keys \\
       TVK_TRANSCRIPT=/tmp/tvk.log TVK_SNAPS=/tmp $tvk
TEXT
fi
