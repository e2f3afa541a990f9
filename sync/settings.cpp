// tvksync's settings: the spool from [TVK], the commands and directories from
// [TVKSYNC] of tvk.cfg, and the defaults for the transport programs that are
// installed. A key present with an empty value turns its step off.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/config.h"
#include "kit/dos.h"
#include "sync/sync.h"

const char SyncConfigPath[] = "c:\\_dat\\tvk.cfg";
const char SyncSection[] = "TVKSYNC";

namespace {

std::string Setting(const char* key, const std::string& fallback) {
  const char* value = ConfigString(SyncSection, key, nullptr);
  return value ? value : fallback;
}

std::string HostPath(const std::string& dosPath) {
  char host[1024];
  return DosHostPath(dosPath.c_str(), host, sizeof host) == 0 ? host : "";
}

std::string DirectoryOf(const char* path) {
  const char* slash = strrchr(path, '/');
  return slash ? std::string(path, slash - path) : ".";
}

std::string Quoted(const std::string& text) {
  char quoted[1100];
  return DosShellQuote(text.c_str(), quoted, sizeof quoted) == 0 ? quoted : "";
}

// tvkix beside this program (installed), or in the build tree's indexer
// folder, else whatever PATH finds.
std::string DefaultIndexer(const char* programPath) {
  std::string dir = DirectoryOf(SelfPath(programPath).c_str());
  for (const char* relative : {"/tvkix", "/../indexer/tvkix"}) {
    std::string candidate = dir + relative;
    if (access(candidate.c_str(), X_OK) == 0 && !Quoted(candidate).empty()) return Quoted(candidate);
  }
  return "tvkix";
}

}  // namespace

std::string SelfPath(const char* programPath) {
  char self[1024];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, n) : programPath;
}

std::string FindProgram(const char* name) {
  const char* path = getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  dirs += ":/usr/sbin:/sbin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

// fetchmail hands each message to tvksync -deliver, which stores it in the
// maildir; getmail and mpop are set up by the user to deliver there.
std::string DefaultMailFetch(const char* programPath) {
  std::string self = Quoted(SelfPath(programPath));
  if (!FindProgram("fetchmail").empty() && !self.empty()) return "fetchmail --mda \"" + self + " -deliver\"";
  return "";
}

std::string DefaultNewsFetch() {
  if (!FindProgram("slrnpull").empty()) return "slrnpull -d \"$TVKSYNC_NEWS\"";
  return "";
}

std::string DefaultMailSend() {
  if (!FindProgram("msmtp").empty()) return "msmtp -t";
  if (access("/usr/sbin/sendmail", X_OK) == 0) return "/usr/sbin/sendmail -t -oi";
  return "";
}

std::string DefaultNewsPost() {
  if (!FindProgram("inews").empty()) return "inews -h -S";
  if (!FindProgram("rpost").empty()) return "rpost";
  return "";
}

int ReadSyncSettings(SyncSettings* settings, const char* programPath) {
  if (ConfigLoad(SyncConfigPath) != 0) return -1;
  const char* spool = ConfigString("TVK", "spool", nullptr);
  if (!spool || !*spool) {
    fprintf(stderr, "tvksync: %s has no spool setting in section [TVK]\n", SyncConfigPath);
    ConfigRelease();
    return -2;
  }
  settings->spool = spool;
  settings->spoolHost = HostPath(spool);
  settings->mailFetch = Setting("mailfetch", DefaultMailFetch(programPath));
  settings->newsFetch = Setting("newsfetch", DefaultNewsFetch());
  settings->mailSend = Setting("mailsend", DefaultMailSend());
  settings->newsPost = Setting("newspost", DefaultNewsPost());
  settings->mailDir = HostPath(Setting("maildir", settings->spool + "\\maildir"));
  settings->newsDir = HostPath(Setting("newsdir", settings->spool + "\\slrnpull"));
  settings->indexer = Setting("indexer", DefaultIndexer(programPath));
  ConfigRelease();
  if (settings->spoolHost.empty() || settings->mailDir.empty() || settings->newsDir.empty()) {
    fprintf(stderr, "tvksync: the spool, maildir or newsdir setting names no directory\n");
    return -2;
  }
  return 0;
}
