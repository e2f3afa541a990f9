// Sending the queue: every outgoing.mNN goes to the mail command and every
// outgoing.nNN to the news command, with LF line ends as those programs read
// them. A file sent is renamed outgoing.sNN, which the reader's replies area
// lists as sent; a file refused stays queued and the command's status and
// last lines go into outgoing.rNN beside it (removed again once it is sent).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sync/sync.h"

namespace {

// Queued files: "outgoing." followed by m or n and two digits.
std::vector<std::string> QueuedFiles(const std::string& spool) {
  std::vector<std::string> names;
  DIR* d = opendir(spool.c_str());
  if (!d) return names;
  while (dirent* entry = readdir(d)) {
    const char* n = entry->d_name;
    if (strncmp(n, "outgoing.", 9) == 0 && (n[9] == 'm' || n[9] == 'n') && n[10] >= '0' && n[10] <= '9' &&
        n[11] >= '0' && n[11] <= '9' && n[12] == '\0')
      names.push_back(n);
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

bool Exists(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

// A copy of the file with CR LF turned into LF, in a scratch file.
std::string LfCopy(const std::string& path) {
  FILE* in = fopen(path.c_str(), "rb");
  if (!in) return "";
  char temp[] = "/tmp/tvksync_send_XXXXXX";
  int fd = mkstemp(temp);
  FILE* out = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  if (!out) {
    fclose(in);
    return "";
  }
  int c, pending = -1;
  while ((c = getc(in)) != EOF) {
    if (pending == '\r' && c != '\n') putc('\r', out);
    if (c != '\r') putc(c, out);
    pending = c;
  }
  if (pending == '\r') putc('\r', out);
  bool ok = !ferror(in);
  fclose(in);
  ok = fclose(out) == 0 && ok;
  if (!ok) unlink(temp);
  return ok ? temp : "";
}

// outgoing.sNN, or outgoing.sNN.K with the first K free when an older sent
// message already has that name.
std::string SentName(const std::string& spool, const std::string& name) {
  std::string base = spool + "/outgoing.s" + name.substr(10);
  std::string candidate = base;
  for (int k = 1; Exists(candidate); k++) candidate = base + "." + std::to_string(k);
  return candidate;
}

void WriteRefusal(const std::string& path, const std::string& command, const CommandResult& r) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return;
  fprintf(f, "Refused by: %s\r\nExit status: %d\r\n\r\n", command.c_str(), r.status);
  for (char c : r.tail) {
    if (c == '\n') putc('\r', f);
    putc(c, f);
  }
  if (!r.tail.empty()) fputs("\r\n", f);
  fclose(f);
}

void SendOne(const SyncSettings& settings, const std::string& name, SyncCounts* counts) {
  bool mail = name[9] == 'm';
  const std::string& command = mail ? settings.mailSend : settings.newsPost;
  std::string path = settings.spoolHost + "/" + name;
  std::string refusal = settings.spoolHost + "/outgoing.r" + name.substr(10);
  if (command.empty()) {
    fprintf(stderr, "tvksync: %s stays queued: no %s command is set\n", name.c_str(), mail ? "mailsend" : "newspost");
    counts->failures++;
    return;
  }
  std::string input = LfCopy(path);
  if (input.empty()) {
    fprintf(stderr, "tvksync: cannot read %s\n", name.c_str());
    counts->failures++;
    return;
  }
  CommandResult r = RunCommand(settings, command, input);
  unlink(input.c_str());
  if (r.status != 0) {
    WriteRefusal(refusal, command, r);
    fprintf(stderr, "tvksync: %s refused (exit status %d), stays queued; outgoing.r%s says why:\n%s\n", name.c_str(),
            r.status, name.substr(10).c_str(), r.tail.c_str());
    counts->refused++;
    return;
  }
  if (rename(path.c_str(), SentName(settings.spoolHost, name).c_str()) != 0) {
    // Sent, but still under its queued name: say so plainly, as it would go again.
    fprintf(stderr, "tvksync: %s was sent but cannot be renamed; remove it before the next run\n", name.c_str());
    counts->failures++;
    return;
  }
  unlink(refusal.c_str());
  counts->sent++;
}

// A refusal whose message is no longer queued (the user deleted it in the
// replies area) has nothing left to explain.
void RemoveStaleRefusals(const std::string& spool) {
  DIR* d = opendir(spool.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* entry = readdir(d)) {
    std::string name = entry->d_name;
    if (name.size() != 12 || name.compare(0, 10, "outgoing.r") != 0) continue;
    if (!Exists(spool + "/outgoing.m" + name.substr(10)) && !Exists(spool + "/outgoing.n" + name.substr(10)))
      stale.push_back(spool + "/" + name);
  }
  closedir(d);
  for (const std::string& path : stale) unlink(path.c_str());
}

}  // namespace

void SendQueue(const SyncSettings& settings, SyncCounts* counts) {
  for (const std::string& name : QueuedFiles(settings.spoolHost)) SendOne(settings, name, counts);
  RemoveStaleRefusals(settings.spoolHost);
}
