// The first configuration: when there is no tvk.cfg yet, tvksync writes one
// with the user's name and host, the spool and folder directories, the editor
// from $VISUAL or $EDITOR and the transport commands found on this machine,
// every line explained. Comment lines hold no '=' (a line with one would be
// read as a setting).
#include <netdb.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/dos.h"
#include "sync/sync.h"

namespace {

std::string LoginName() {
  struct passwd* entry = getpwuid(getuid());
  if (entry && entry->pw_name) return entry->pw_name;
  const char* user = getenv("USER");
  return user && *user ? user : "me";
}

// The full name from the password entry's comment field, up to its first comma.
std::string FullName() {
  struct passwd* entry = getpwuid(getuid());
  if (!entry || !entry->pw_gecos || !*entry->pw_gecos) return "";
  return std::string(entry->pw_gecos, strcspn(entry->pw_gecos, ","));
}

// The host's full name where the resolver knows one, else its own name.
std::string HostName() {
  char host[256] = "";
  if (gethostname(host, sizeof host - 1) != 0 || !*host) return "localhost";
  struct addrinfo hints = {}, *found = nullptr;
  hints.ai_flags = AI_CANONNAME;
  std::string name = host;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found && found->ai_canonname &&
      strchr(found->ai_canonname, '.'))
    name = found->ai_canonname;
  if (found) freeaddrinfo(found);
  return name;
}

std::string Editor() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return FindProgram("sensible-editor").empty() ? "vi" : "sensible-editor";
}

// Makes every directory on the way to path's folder.
void MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0700);
}

void Line(FILE* f, const std::string& text) { fprintf(f, "%s\r\n", text.c_str()); }

void Setting(FILE* f, const char* key, const std::string& value, const char* unset) {
  if (value.empty())
    Line(f, std::string("; ") + key + " (" + unset + ")");
  else
    Line(f, std::string(key) + "=" + value);
}

void WriteReaderPart(FILE* f) {
  Line(f, "; tvk.cfg, the settings of tvk (the reader), tvkix (the indexer) and tvksync");
  Line(f, "; (fetch and send). Written by tvksync as a first configuration; see tvk.cfg(5).");
  Line(f, "; Lines without an equals sign are comments.");
  Line(f, "[TVK]");
  Line(f, "; Your address is user@host; name is shown in the From line of your mail.");
  Line(f, "user=" + LoginName());
  Line(f, "host=" + HostName());
  if (!FullName().empty()) Line(f, "name=" + FullName());
  Line(f, "; The spool holds incoming mail and news and the queue of your messages;");
  Line(f, "; the folder directory your folders. c: is this file's drive.");
  Line(f, "spool=c:\\spool");
  Line(f, "folder=c:\\folders");
  Line(f, "inbox=Inbox");
  Line(f, "; The editor runs with the message file and tvk waits for it. In a desktop");
  Line(f, "; session a terminal editor needs a terminal, as in  x-terminal-emulator -e vi");
  Line(f, "editor=" + Editor());
  Line(f, "");
}

void WriteSyncPart(FILE* f) {
  Line(f, "[TVKSYNC]");
  Line(f, "; Each command runs through /bin/sh. An empty value turns its step off.");
  Line(f, "; Passwords stay in the transport programs' own files (~/.fetchmailrc,");
  Line(f, "; ~/.msmtprc with passwordeval, ~/.netrc, the news directory's authinfo).");
  Line(f, "; mailfetch delivers new mail into the maildir named by $TVKSYNC_MAILDIR");
  Line(f, "; (fetchmail through tvksync -deliver; getmail, mpop or mbsync to that maildir).");
  Setting(f, "mailfetch", DefaultMailFetch("tvksync"), "fetchmail is not installed");
  Line(f, "; newsfetch brings the groups listed in the spool's incoming.jn into the");
  Line(f, "; slrnpull directory $TVKSYNC_NEWS (its server from $NNTPSERVER or -h host).");
  Setting(f, "newsfetch", DefaultNewsFetch(), "slrnpull is not installed");
  Line(f, "; mailsend reads one message on standard input and sends it to its recipients.");
  Setting(f, "mailsend", DefaultMailSend(), "neither msmtp nor sendmail is installed");
  Line(f, "; newspost reads one article on standard input and posts it.");
  Setting(f, "newspost", DefaultNewsPost(), "neither inews nor rpost is installed");
}

}  // namespace

int WriteFirstConfig() {
  char host[1024];
  if (DosHostPath(SyncConfigPath, host, sizeof host) != 0) return -1;
  struct stat info;
  if (stat(host, &info) == 0) return 1;
  MakeParents(host);
  std::string temp = std::string(host) + ".new";
  FILE* f = fopen(temp.c_str(), "wb");
  if (!f) return -1;
  WriteReaderPart(f);
  WriteSyncPart(f);
  bool ok = fclose(f) == 0;
  // link() does not replace a file that appeared meanwhile.
  ok = ok && link(temp.c_str(), host) == 0;
  unlink(temp.c_str());
  if (ok) printf("tvksync: wrote a first configuration to %s\n", host);
  return ok ? 0 : -1;
}
