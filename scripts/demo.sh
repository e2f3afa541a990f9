#!/usr/bin/env bash
# Runs the demo, the whole road: copies the demo spool (demo/spool) into a
# fresh drive C:, writes its configuration, lets tvksync fetch new mail and
# news (from local INN, Dovecot and SMTP servers when they are installed and
# this runs as root, else from the stand-in files in demo/fetch) and index the
# spool with tvkix, shows the result, lets tvk read and answer from key
# scripts, and sends the answers with tvksync.
# Run after `bash scripts/build.sh build`; the installed copy
# (<prefix>/share/tolvek/demo/demo.sh) runs the installed programs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [ -d "$here/spool" ]; then
  # Installed beside the demo files: <prefix>/share/tolvek/demo.
  demo=$here
  bin=${TVK_BIN:-$(cd "$here/../../../bin" && pwd)}
  tvkix=$bin/tvkix tvk=$bin/tvk tvksync=$bin/tvksync
  run=${TVK_DEMO_RUN:-${TMPDIR:-/tmp}/tolvek-demo}
  servers=""
else
  root=$(cd "$here/.." && pwd)
  demo=$root/demo
  build=${TVK_BUILD:-$root/build}
  tvkix=$build/indexer/tvkix tvk=$build/reader/tvk tvksync=$build/sync/tvksync
  run=$root/demo/run
  servers=$root/tests/servers/servers.sh
fi
for program in "$tvkix" "$tvk" "$tvksync"; do
  if [ ! -x "$program" ]; then
    echo "demo: $program not found; run 'bash scripts/build.sh build' first" >&2
    exit 1
  fi
done

drive=$run/drive_c
rm -rf "$run"
mkdir -p "$drive/_dat" "$drive/spool" "$drive/folders" "$run/sent"
cp "$demo"/spool/* "$drive/spool/"
printf '%s\n' rec.boats.sail comp.sys.palmtops alt.folklore.computers >"$drive/spool/incoming.jn"
export TVK_DRIVE_C=$drive DEMO_RUN=$run
config=('[TVK]' 'user=me' 'host=palmtop.example' 'spool=c:\spool' 'folder=c:\folders' \
  'inbox=Inbox' "editor=sh '$demo/editor.sh'" 'resume=0' '[TVKSYNC]')

# ---- Fetching: real local servers, or files standing in for them --------------
if [ -n "$servers" ] && . "$servers" && [ -z "$(servers_missing)" ] && [ "$(id -u)" -eq 0 ] &&
   command -v fetchmail >/dev/null && command -v slrnpull >/dev/null && command -v msmtp >/dev/null &&
   command -v inews >/dev/null && servers_start "$run/servers" me secret 2>"$run/servers.log"; then
  trap servers_stop EXIT
  where="the local servers (INN on port $NNTP_PORT, Dovecot POP3 on $POP_PORT, SMTP on $SMTP_PORT)"
  { echo "From bo@example.net Sat Mar  1 18:30:00 2003"; sed 's/^From />From /' "$demo/fetch/mail/1.eml"; echo; } >>"$MAILBOX"
  NNTPSERVER=127.0.0.1 inews -h -S -p "$NNTP_PORT" <"$demo/fetch/news/rec/boats/sail/1"
  export FETCHMAILHOME=$run/fetchmail
  mkdir -p "$FETCHMAILHOME"
  printf '%s\n' "set pidfile \"$FETCHMAILHOME/fetchmail.pid\"" "poll 127.0.0.1 protocol pop3 port $POP_PORT" "  user \"me\" password \"secret\" is \"$(id -un)\" here" \
    "  mda \"'$tvksync' -deliver\"" '  sslproto ""' >"$FETCHMAILHOME/fetchmailrc"
  chmod 600 "$FETCHMAILHOME/fetchmailrc"
  config+=("mailfetch=fetchmail -f \"\$FETCHMAILHOME/fetchmailrc\" --nosyslog"
    "newsfetch=slrnpull -d \"\$TVKSYNC_NEWS\" -h 127.0.0.1:$NNTP_PORT"
    "mailsend=msmtp -t --host=127.0.0.1 --port=$SMTP_PORT --auth=off --tls=off --from=me@palmtop.example"
    "newspost=inews -h -S -p $NNTP_PORT")
  export NNTPSERVER=127.0.0.1
else
  where="the stand-in files of $demo/fetch (no local servers here: they need inn2, dovecot-pop3d,
   python3-aiosmtpd and root; scripts/setup.sh installs them)"
  cp -r "$demo/fetch" "$run/fetch"
  config+=("mailfetch=for f in \"\$DEMO_RUN\"/fetch/mail/*; do [ -f \"\$f\" ] || continue; '$tvksync' -deliver <\"\$f\" && rm \"\$f\"; done"
    "newsfetch=mkdir -p \"\$TVKSYNC_NEWS/news\" && cp -r \"\$DEMO_RUN/fetch/news/.\" \"\$TVKSYNC_NEWS/news/\" && rm -rf \"\$DEMO_RUN\"/fetch/news/*"
    "mailsend=cat >\"\$(mktemp \"\$DEMO_RUN/sent/mail.XXXXXX\")\""
    "newspost=cat >\"\$(mktemp \"\$DEMO_RUN/sent/news.XXXXXX\")\"")
fi
printf '%s\r\n' "${config[@]}" >"$drive/_dat/tvk.cfg"

echo "== tvksync fetches new mail and news from $where"
echo "   and runs tvkix on the spool (drive C: is $drive)"
(cd "$drive" && "$tvksync")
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
  TVK_TRANSCRIPT="$run/write.log" "$tvk")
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
  TVK_TRANSCRIPT="$run/folders.log" "$tvk")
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

# ---- Sending: the queue goes out through tvksync --------------------------------
echo
echo "== tvksync sends the queue; each file sent becomes outgoing.sNN (\"Sent replies\")"
(cd "$drive" && "$tvksync")
echo "-- the spool's queue now:"
(cd "$drive/spool" && ls outgoing.* | tr '\n' ' ')
echo
if [ -n "${SMTP_DIR:-}" ]; then
  echo "-- received by the SMTP server: $(ls "$SMTP_DIR" | wc -l) messages in $SMTP_DIR"
  echo "-- on the news server: $(grep -rl '^Subject: Re: ' "$NNTP_SPOOL" | wc -l) follow-ups"
else
  echo "-- handed to the stand-in commands: $(cd "$run/sent" && ls | tr '\n' ' ')"
fi

# ---- The reader joins the demo here ----------------------------------------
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
