# Local mail and news servers for the tests and the demo, each started from
# Debian's packages in a scratch directory, listening on 127.0.0.1 only, on
# free ports: INN (NNTP, posting and reading), Dovecot (POP3 and IMAP, mbox
# mailboxes) and an aiosmtpd sink (SMTP; tests/servers/smtp_sink.py).
# Source it, then:
#   servers_missing          prints what is not installed ("" when all are)
#   servers_start DIR USER PASSWORD
#                            starts all three under DIR and sets NNTP_PORT,
#                            POP_PORT, IMAP_PORT, SMTP_PORT, SMTP_DIR (the
#                            messages received), NNTP_SPOOL (INN's articles),
#                            MAILBOX (the user's mbox on the POP server)
#   servers_stop             stops what servers_start started
# INN runs as the user news and Dovecot's processes as dovecot, dovenull
# and nobody, so servers_start needs root; as another user it says so and fails.
servers_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
INNBIN=/usr/lib/news/bin
SERVER_PYTHON=/usr/bin/python3

servers_missing() {
  local missing=""
  [ -x "$INNBIN/innd" ] || missing="$missing inn2"
  command -v dovecot >/dev/null || missing="$missing dovecot-pop3d"
  [ -x /usr/lib/dovecot/imap ] || missing="$missing dovecot-imapd"
  "$SERVER_PYTHON" -c 'import aiosmtpd' 2>/dev/null || missing="$missing python3-aiosmtpd"
  echo "${missing# }"
}

# A port nobody listens on now (the kernel's choice of a free one).
free_port() {
  "$SERVER_PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Waits until the server on port greets a client with a line beginning with
# the given text ("200" for NNTP, "+OK" for POP3, "220" for SMTP): a port that
# is open is not yet a server that answers.
wait_port() {
  local port=$1 greeting=$2 tries=0
  until "$SERVER_PYTHON" - "$port" "$greeting" 2>/dev/null <<'PY'
import socket, sys
s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), 2)
s.settimeout(2)
line = s.makefile("rb").readline().decode("latin-1")
s.close()
sys.exit(0 if line.startswith(sys.argv[2]) else 1)
PY
  do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "servers: no greeting on port $port" >&2; return 1; }
    sleep 0.1
  done
}

start_inn() {
  local dir=$1/inn
  mkdir -p "$dir"/{etc,db,log,run,http,spool/{articles,overview,outgoing,archive,incoming/tmp}}
  cp -a /etc/news/. "$dir/etc/"
  NNTP_PORT=$(free_port)
  "$SERVER_PYTHON" - "$dir" "$NNTP_PORT" <<'PY'
import re, sys
d, port = sys.argv[1], sys.argv[2]
path = d + "/etc/inn.conf"
text = open(path).read()
values = {
    "pathdb": d + "/db", "pathetc": d + "/etc", "pathfilter": d + "/etc/filter", "pathhttp": d + "/http",
    "pathincoming": d + "/spool/incoming", "pathlog": d + "/log", "pathoutgoing": d + "/spool/outgoing",
    "pathoverview": d + "/spool/overview", "pathrun": d + "/run", "pathspool": d + "/spool",
    "pathtmp": d + "/spool/incoming/tmp", "patharchive": d + "/spool/archive",
    "patharticles": d + "/spool/articles", "port": port, "nnrpdpostport": port, "bindaddress": "127.0.0.1",
    "domain": "localdomain", "pathhost": "news.test", "doinnwatch": "false", "pgpverify": "false",
    "docancels": "none", "organization": '""',
    # nnrpd refuses readers while the load average is above this (16 by default):
    # a busy test machine is no reason to.
    "nnrpdloadlimit": "0",
}
for key, value in values.items():
    text, n = re.subn(r"(?m)^#?%s:.*$" % key, "%s: %s" % (key, value), text)
    if n == 0:
        text += "%s: %s\n" % (key, value)
open(path, "w").write(text)
PY
  printf '%s 0000000000 0000000001 %s\n' control n control.cancel n junk n comp.misc y rec.boats.sail y \
    comp.sys.palmtops y alt.folklore.computers y >"$dir/db/active"
  : >"$dir/db/active.times"; : >"$dir/db/newsgroups"; : >"$dir/db/history"
  printf 'ME:*::\n' >"$dir/etc/newsfeeds"
  chown -R news:news "$dir"
  export INNCONF=$dir/etc/inn.conf
  (cd "$dir/db" && "$INNBIN/makedbz" -i -o -s 100) || return 1
  "$INNBIN/innd" || return 1
  NNTP_SPOOL=$dir/spool/articles
  wait_port "$NNTP_PORT" 200
}

start_dovecot() {
  local dir=$1/dovecot user=$2 password=$3
  mkdir -p "$dir/run" "$dir/state" "$dir/mail/$user"
  POP_PORT=$(free_port)
  IMAP_PORT=$(free_port)
  MAILBOX=$dir/mail/$user/inbox
  : >"$MAILBOX"
  printf '%s:{PLAIN}%s\n' "$user" "$password" >"$dir/users"
  cat >"$dir/dovecot.conf" <<CONF
base_dir = $dir/run
state_dir = $dir/state
log_path = $dir/dovecot.log
protocols = pop3 imap
listen = 127.0.0.1
ssl = no
disable_plaintext_auth = no
default_internal_user = dovecot
default_internal_group = dovecot
default_login_user = dovenull
first_valid_uid = 1
first_valid_gid = 1
mail_location = mbox:$dir/mail/%u:INBOX=$dir/mail/%u/inbox
passdb {
  driver = passwd-file
  args = scheme=PLAIN username_format=%u $dir/users
}
userdb {
  driver = static
  args = uid=nobody gid=nogroup home=$dir/mail/%u
}
service pop3-login {
  inet_listener pop3 {
    address = 127.0.0.1
    port = $POP_PORT
  }
}
service imap-login {
  inet_listener imap {
    address = 127.0.0.1
    port = $IMAP_PORT
  }
  inet_listener imaps {
    port = 0
  }
}
service pop3-login {
  inet_listener pop3s {
    port = 0
  }
}
CONF
  chown -R nobody:nogroup "$dir/mail"
  dovecot -c "$dir/dovecot.conf" || return 1
  DOVECOT_CONF=$dir/dovecot.conf
  wait_port "$POP_PORT" +OK
}

start_smtp() {
  local dir=$1/smtp
  mkdir -p "$dir"
  SMTP_PORT=$(free_port)
  SMTP_DIR=$dir/received
  "$SERVER_PYTHON" "$servers_here/smtp_sink.py" "$SMTP_PORT" "$SMTP_DIR" >"$dir/log" 2>&1 &
  SMTP_PID=$!
  wait_port "$SMTP_PORT" 220
}

servers_start() {
  local dir=$1 user=$2 password=$3
  if [ "$(id -u)" -ne 0 ]; then
    echo "servers: INN and Dovecot switch to their own users here, which needs root" >&2
    return 1
  fi
  mkdir -p "$dir" && chmod 755 "$dir"
  SERVERS_DIR=$dir
  start_inn "$dir" && start_dovecot "$dir" "$user" "$password" && start_smtp "$dir"
}

servers_stop() {
  [ -n "${SERVERS_DIR:-}" ] || return 0
  [ -n "${SMTP_PID:-}" ] && { kill "$SMTP_PID" 2>/dev/null; wait "$SMTP_PID" 2>/dev/null || true; }
  [ -n "${DOVECOT_CONF:-}" ] && { dovecot -c "$DOVECOT_CONF" stop 2>/dev/null || true; }
  local pid tries=0
  if pid=$(cat "$SERVERS_DIR/inn/run/innd.pid" 2>/dev/null); then
    INNCONF=$SERVERS_DIR/inn/etc/inn.conf "$INNBIN/ctlinnd" -t 10 shutdown "tests over" >/dev/null 2>&1
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 50 ]; do sleep 0.1; tries=$((tries + 1)); done
    kill -9 "$pid" 2>/dev/null || true
  fi
  SERVERS_DIR=""
}
