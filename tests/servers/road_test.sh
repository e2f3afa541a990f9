#!/usr/bin/env bash
# The whole road against real servers on 127.0.0.1 (tests/servers/servers.sh):
# mail waits on a POP3 server (Dovecot) and news on an NNTP server (INN);
# tvksync fetches both with fetchmail and slrnpull and runs tvkix; tvk
# (headless) reads them and answers each, and writes one mail the SMTP server
# refuses; tvksync sends with msmtp and inews. The messages must arrive as
# the files tvk wrote, byte for byte (news with the headers the server adds in
# front), the refused one stays queued with its reason, and later runs fetch
# and send nothing twice.
# Usage: road_test.sh BUILD_DIR. Exit 77 (a skip) only when a server or a
# transport program is not installed.
set -uo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
. "$here/servers.sh"

missing=$(servers_missing)
for program in fetchmail slrnpull msmtp inews; do
  command -v $program >/dev/null || missing="$missing $program"
done
if [ -n "$missing" ]; then
  echo "SKIP: not installed:$missing (scripts/setup.sh installs them)"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: the servers switch to their own users, which needs root"
  exit 77
fi

# One run at a time on this machine: the servers are private to each run, but
# two at once would only compete for the same few seconds.
exec 8>/tmp/tvk_road_test.lock
flock -w 100 8 || { echo "FAIL: another road test held /tmp/tvk_road_test.lock for 100 seconds"; exit 1; }
work=$(mktemp -d /tmp/tvk_road_XXXXXX)
chmod 755 "$work"  # the servers run as their own users
failures=0
finish() {
  servers_stop
  if [ $failures -eq 0 ]; then rm -rf "$work"; else echo "(files kept in $work)"; fi
}
trap finish EXIT
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect_line() {  # expect_line FILE TEXT: TEXT is one of FILE's lines
  grep -qxF -- "$2" "$1" || fail "$(basename "$1") lacks the line: $2"
}

servers_start "$work/servers" ann secret || { echo "FAIL: the servers did not start"; exit 1; }

# ---- What waits on the servers -------------------------------------------------
cat >>"$MAILBOX" <<'MAIL'
From bo@example.net Mon Mar  3 09:00:00 2003
Return-Path: <bo@example.net>
From: Bo Lind <bo@example.net>
To: ann@example.org
Subject: Sails for the boat
Message-ID: <sails@example.net>
Date: Mon, 3 Mar 2003 09:00:00 +0000

Shall we order the new sails?

MAIL
export NNTPSERVER=127.0.0.1
printf 'From: Cy <cy@example.net>\nNewsgroups: comp.misc\nSubject: Palmtops at sea\nMessage-ID: <sea@example.net>\n\nAnyone using one on a boat?\n' |
  inews -h -S -p "$NNTP_PORT" || fail "inews could not seed the news server"

# ---- The user's side: drive C:, tvk.cfg, the transport programs' own files ----
drive=$work/drive_c
mkdir -p "$drive/_dat" "$drive/spool" "$work/fetchmail"
export TVK_DRIVE_C=$drive FETCHMAILHOME=$work/fetchmail
tvksync=$build/sync/tvksync
cat >"$work/fetchmail/fetchmailrc" <<RC
set pidfile "$work/fetchmail/fetchmail.pid"
poll 127.0.0.1 protocol pop3 port $POP_PORT
  user "ann" password "secret" is "$(id -un)" here
  mda "'$tvksync' -deliver"
  sslproto ""
RC
chmod 600 "$work/fetchmail/fetchmailrc"
printf '%s\r\n' '[TVK]' 'user=ann' 'host=example.org' 'name=Ann Berg' 'spool=c:\spool' 'folder=c:\folders' \
  'inbox=Inbox' "editor=sh '$root/demo/editor.sh'" 'resume=0' '[TVKSYNC]' \
  "mailfetch=fetchmail -f \"\$FETCHMAILHOME/fetchmailrc\" --nosyslog" \
  "newsfetch=slrnpull -d \"\$TVKSYNC_NEWS\" -h 127.0.0.1:$NNTP_PORT" \
  "mailsend=msmtp -t --host=127.0.0.1 --port=$SMTP_PORT --auth=off --tls=off --from=ann@example.org" \
  "newspost=inews -h -S -p $NNTP_PORT" >"$drive/_dat/tvk.cfg"
printf 'comp.misc\n' >"$drive/spool/incoming.jn"

sync_run() {  # sync_run EXPECTED_SUMMARY EXPECTED_STATUS
  "$tvksync" >"$work/sync.out" 2>"$work/sync.err"
  local status=$?
  [ $status -eq "$2" ] || fail "tvksync ended with $status, not $2: $(cat "$work/sync.err")"
  grep -qxF "tvksync: $1" "$work/sync.out" || fail "tvksync said $(tail -n 1 "$work/sync.out"), not: $1"
}

# ---- 1: fetch and index -----------------------------------------------------------
sync_run "fetched 1 mail and 1 news; sent 0, refused 0" 0
tr -d '\r' <"$drive/spool/incoming.tvg" >"$work/tvg"
expect_line "$work/tvg" "00001 002 incoming Inbox"
expect_line "$work/tvg" "00001 001 incoming comp.misc"
grep -q '^Shall we order the new sails?' "$drive/spool/incoming.mai" || fail "the mail is not in incoming.mai"
grep -q '^Anyone using one on a boat?' "$drive/spool/incoming.nws" || fail "the article is not in incoming.nws"

# ---- 2: read and answer in tvk -------------------------------------------------------
cat >"$work/answer.keys" <<'KEYS'
Enter Enter R F10 Esc Esc          # Inbox: read the mail, reply
Down Enter Enter R F10 Esc Esc     # comp.misc: read the article, follow up
Esc F5 "refuse@example.org" Tab Tab "Nobody there" F10   # a mail the server refuses
Q
KEYS
(cd "$drive" && TVK_DISPLAY=headless TVK_KEYS="$work/answer.keys" TVK_TRANSCRIPT="$work/answer.log" \
  "$build/reader/tvk") || fail "tvk ended with $?"
grep -q 'Sails for the boat' "$work/answer.log" || fail "tvk did not show the fetched mail"
grep -q 'Palmtops at sea' "$work/answer.log" || fail "tvk did not show the fetched article"
queued=$(cd "$drive/spool" && ls outgoing.[mn]?? 2>/dev/null | wc -l)
[ "$queued" -eq 3 ] || fail "tvk queued $queued messages, not 3"
mkdir -p "$work/queued" && cp "$drive"/spool/outgoing.[mn]?? "$work/queued/"
python3 "$root/tests/support/check_outgoing.py" "$work"/queued/outgoing.[mn]?? >"$work/parsed.txt" ||
  fail "Python's email parser (strict) finds faults: $(tail -n 1 "$work/parsed.txt")"

# ---- 3: send ---------------------------------------------------------------------------
sync_run "fetched 0 mail and 0 news; sent 2, refused 1" 2
for file in "$work"/queued/outgoing.m??; do
  name=$(basename "$file")
  if grep -q '^To: refuse@example.org' "$file"; then
    [ -f "$drive/spool/$name" ] || fail "the refused $name is no longer queued"
    grep -q '550 5.1.1' "$drive/spool/outgoing.r${name:10}" || fail "outgoing.r${name:10} lacks the server's reason"
    continue
  fi
  [ -f "$drive/spool/outgoing.s${name:10}" ] || fail "$name was not renamed outgoing.s${name:10}"
  received=$(ls "$SMTP_DIR"/*.eml 2>/dev/null | head -n 1)
  cmp -s "$file" "$received" || fail "the SMTP server received other bytes than $name"
done
for file in "$work"/queued/outgoing.n??; do
  name=$(basename "$file")
  [ -f "$drive/spool/outgoing.s${name:10}" ] || fail "$name was not renamed outgoing.s${name:10}"
  id=$(tr -d '\r' <"$file" | sed -n 's/^Message-ID: //p')
  article=$(grep -rlF -- "Message-ID: $id" "$NNTP_SPOOL/comp/misc" | head -n 1)
  if [ -z "$article" ]; then fail "the follow-up $id is not on the news server"; continue; fi
  # The server puts its own headers (Path, Injection-Info, Xref...) among ours;
  # every header line of ours and the whole body arrive unchanged.
  sed '/^\r$/q' "$file" >"$work/ours.head"
  sed '/^\r$/q' "$article" >"$work/theirs.head"
  while IFS= read -r line; do
    grep -qxF -- "$line" "$work/theirs.head" || fail "the server's article lacks the header line: $line"
  done <"$work/ours.head"
  # INN keeps articles in wire format: the closing "." line, leading dots doubled.
  cmp -s <(sed '1,/^\r$/d' "$file") <(sed '1,/^\r$/d' "$article" | sed '$d' | sed 's/^\.\././') ||
    fail "the follow-up's body changed on the way"
done

# ---- 4 and 5: later runs fetch the own follow-up once, and send nothing again ----------
sync_run "fetched 0 mail and 1 news; sent 0, refused 1" 2
sync_run "fetched 0 mail and 0 news; sent 0, refused 1" 2
received=$(ls "$SMTP_DIR" | wc -l)
[ "$received" -eq 1 ] || fail "the SMTP server received $received messages, not 1"
posted=$(grep -rlF -- "Subject: Re: Palmtops at sea" "$NNTP_SPOOL/comp/misc" | wc -l)
[ "$posted" -eq 1 ] || fail "the follow-up is $posted times on the news server, not once"
[ -f "$drive/spool/tvk.lck" ] && fail "tvk.lck was left behind"

if [ $failures -eq 0 ]; then echo "road test: 1 passed, 0 failed"; exit 0; fi
echo "road test: 0 passed, 1 failed ($failures checks)"
exit 1
