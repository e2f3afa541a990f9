// Fetched mail into incoming.mai: every message of the maildir the mail fetch
// delivered into is appended in mailbox format (a "From " line, body lines
// beginning with ">*From " quoted with one more '>', an empty line after it),
// under the locks mail programs use on a mailbox (a dot lock file and an
// fcntl lock), whole or not at all:
// - into an empty or missing incoming.mai the messages are written to a
//   temporary file that then takes its name;
// - onto an existing one the old size is first recorded in incoming.xsp, the
//   messages are appended with the first 'F' of their first "From " line
//   written as 'X', so that until the end no reader of the file sees a new
//   message start, the data is flushed, the 'F' is put in place and flushed,
//   and the record removed. A run stopped in between leaves the record, and
//   the next run settles it before it appends again.
// The record also names the maildir files taken, and the size the mailbox
// will have: a run that finds it removes those files when the append reached
// the disk whole (new size, 'F' in place), else cuts the mailbox back (the
// messages are still in the maildir). So every message arrives once.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "sync/sync.h"

namespace {

const char kMailbox[] = "/incoming.mai";
const char kPendingRecord[] = "/incoming.xsp";
const char kTempMailbox[] = "/incoming.xsm";
enum { LOCK_TRIES = 30, STALE_LOCK_SECONDS = 600 };

bool ReadWholeFile(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  char buffer[65536];
  size_t got;
  text->clear();
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, got);
  bool ok = !ferror(f);
  fclose(f);
  return ok;
}

bool WriteAll(int fd, const char* data, size_t size, off_t offset) {
  while (size > 0) {
    ssize_t n = pwrite(fd, data, size, offset);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
    offset += n;
  }
  return true;
}

void SyncDirectory(const std::string& dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// The message files of a maildir's new and cur folders, in name order
// (maildir names begin with the delivery time).
std::vector<std::string> ListMaildir(const std::string& maildir) {
  std::vector<std::string> files;
  for (const char* sub : {"/new", "/cur"}) {
    std::string dir = maildir + sub;
    DIR* d = opendir(dir.c_str());
    if (!d) continue;
    while (dirent* entry = readdir(d)) {
      if (entry->d_name[0] == '.') continue;
      std::string path = dir + "/" + entry->d_name;
      struct stat info;
      if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) files.push_back(path);
    }
    closedir(d);
  }
  auto name = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
  std::sort(files.begin(), files.end(), [&](const std::string& a, const std::string& b) { return name(a) < name(b); });
  return files;
}

// The envelope sender for the "From " line: the Return-Path address when the
// header block has one without blanks, else MAILER-DAEMON.
std::string EnvelopeSender(const std::string& text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) break;
    if (strncasecmp(line.c_str(), "Return-Path:", 12) == 0) {
      std::string value = line.substr(12);
      value.erase(std::remove_if(value.begin(), value.end(),
                                 [](char c) { return c == '<' || c == '>' || c == ' ' || c == '\t'; }),
                  value.end());
      if (!value.empty()) return value;
    }
    pos = end + 1;
  }
  return "MAILER-DAEMON";
}

// One message in mailbox form with the given line end.
std::string MailboxMessage(const std::string& text, time_t delivered, const char* eol) {
  std::string out;
  size_t pos = 0;
  bool first = true;
  if (text.compare(0, 5, "From ") != 0) {
    char date[64];
    struct tm when;
    gmtime_r(&delivered, &when);
    strftime(date, sizeof date, "%a %b %e %H:%M:%S %Y", &when);
    out = "From " + EnvelopeSender(text) + " " + date + eol;
    first = false;
  }
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    size_t length = end - pos;
    if (length > 0 && text[pos + length - 1] == '\r') length--;
    if (!first && NeedsFromQuote(text.data() + pos, length)) out += '>';
    out.append(text, pos, length);
    out += eol;
    first = false;
    pos = end + 1;
  }
  out += eol;
  return out;
}

// A dot lock beside the mailbox, as mail programs take it; a lock older than
// STALE_LOCK_SECONDS is taken to be left by a crash.
bool TakeDotLock(const std::string& lock) {
  for (int tries = 0; tries < LOCK_TRIES; tries++) {
    int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0) {
      close(fd);
      return true;
    }
    struct stat info;
    if (errno == EEXIST && stat(lock.c_str(), &info) == 0 && time(nullptr) - info.st_mtime > STALE_LOCK_SECONDS)
      unlink(lock.c_str());
    else if (errno != EEXIST)
      return false;
    sleep(1);
  }
  return false;
}

// Whether the mailbox uses CR LF: yes when it is empty or its first line ends with CR LF.
bool UsesCrLf(int fd, off_t size) {
  if (size == 0) return true;
  char head[1024];
  ssize_t got = pread(fd, head, sizeof head, 0);
  const char* lf = got > 0 ? static_cast<const char*>(memchr(head, '\n', static_cast<size_t>(got))) : nullptr;
  return !lf || (lf > head && lf[-1] == '\r');
}

bool EndsWithLineEnd(int fd, off_t size) {
  char last = '\n';
  return size == 0 || (pread(fd, &last, 1, size - 1) == 1 && last == '\n');
}

// The record of an append in progress (incoming.xsp): the mailbox's size
// before and after it, where the hidden 'F' goes (-1: a new mailbox, no
// patch), and the maildir files it takes. One line "old new patch", then a
// line per file.
struct PendingAppend {
  off_t oldSize = 0;
  off_t newSize = 0;
  off_t patchAt = -1;
  std::vector<std::string> files;
};

bool WriteRecord(const std::string& spool, const PendingAppend& pending) {
  std::string path = spool + kPendingRecord;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = fprintf(f, "%lld %lld %lld\n", static_cast<long long>(pending.oldSize),
                    static_cast<long long>(pending.newSize), static_cast<long long>(pending.patchAt)) > 0;
  for (const std::string& file : pending.files) ok = ok && fprintf(f, "%s\n", file.c_str()) > 0;
  ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  SyncDirectory(spool);
  return ok;
}

bool ReadRecord(const std::string& spool, PendingAppend* pending) {
  FILE* f = fopen((spool + kPendingRecord).c_str(), "r");
  if (!f) return false;
  long long oldSize, newSize, patchAt;
  bool ok = fscanf(f, "%lld %lld %lld\n", &oldSize, &newSize, &patchAt) == 3 && oldSize >= 0 && newSize > oldSize;
  char line[4096];
  while (ok && fgets(line, sizeof line, f)) {
    line[strcspn(line, "\n")] = '\0';
    if (*line) pending->files.push_back(line);
  }
  fclose(f);
  pending->oldSize = static_cast<off_t>(oldSize);
  pending->newSize = static_cast<off_t>(newSize);
  pending->patchAt = static_cast<off_t>(patchAt);
  return ok;
}

// Whether the recorded append reached the disk whole: the mailbox has the new
// size and the first "From " is in place.
bool AppendIsComplete(const std::string& spool, const PendingAppend& pending) {
  int fd = open((spool + kMailbox).c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat info;
  char first = 'X';
  bool complete = fstat(fd, &info) == 0 && info.st_size == pending.newSize &&
                  (pending.patchAt < 0 || (pread(fd, &first, 1, pending.patchAt) == 1 && first == 'F'));
  close(fd);
  return complete;
}

// Ends a recorded append: when it is complete its messages leave the maildir,
// else the mailbox is cut back to its old size. false when the cut fails (the
// record then stays for the next run).
bool SettleAppend(const std::string& spool, const PendingAppend& pending, bool* complete) {
  *complete = AppendIsComplete(spool, pending);
  if (*complete) {
    for (const std::string& file : pending.files) unlink(file.c_str());
  } else {
    std::string mailbox = spool + kMailbox;
    struct stat info;
    if (stat(mailbox.c_str(), &info) == 0 && info.st_size > pending.oldSize &&
        truncate(mailbox.c_str(), pending.oldSize) != 0)
      return false;
    unlink((spool + kTempMailbox).c_str());
  }
  unlink((spool + kPendingRecord).c_str());
  SyncDirectory(spool);
  return true;
}

// A new mailbox: the messages go to a temporary file that takes its name.
bool WriteNewMailbox(const std::string& spool, const std::string& batch, PendingAppend* pending) {
  pending->newSize = static_cast<off_t>(batch.size());
  if (!WriteRecord(spool, *pending)) return false;
  std::string temp = spool + kTempMailbox;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, batch.data(), batch.size(), 0) && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), (spool + kMailbox).c_str()) == 0;
  SyncDirectory(spool);
  return ok;
}

// Appends behind the old end with the start hidden until everything is on disk.
bool AppendHidden(int fd, const std::string& spool, std::string batch, size_t fromAt, PendingAppend* pending) {
  pending->newSize = pending->oldSize + static_cast<off_t>(batch.size());
  pending->patchAt = pending->oldSize + static_cast<off_t>(fromAt);
  if (!WriteRecord(spool, *pending)) return false;
  batch[fromAt] = 'X';
  return WriteAll(fd, batch.data(), batch.size(), pending->oldSize) && fsync(fd) == 0 &&
         WriteAll(fd, "F", 1, pending->patchAt) && fsync(fd) == 0;
}

// The batch (made with CR LF lines) in the mailbox's own line ends, after a
// line end when the mailbox's last line lacks one. *fromAt: its first "From ".
std::string FitBatch(int fd, off_t size, std::string batch, size_t* fromAt) {
  *fromAt = 0;
  if (size == 0) return batch;
  bool crlf = UsesCrLf(fd, size);
  if (!crlf) {
    std::string lf;
    for (size_t i = 0; i < batch.size(); i++)
      if (!(batch[i] == '\r' && i + 1 < batch.size() && batch[i + 1] == '\n')) lf += batch[i];
    batch = lf;
  }
  if (!EndsWithLineEnd(fd, size)) {
    batch.insert(0, crlf ? "\r\n" : "\n");
    *fromAt = crlf ? 2 : 1;
  }
  return batch;
}

// Appends the batch under both locks and settles it. 0, or -1 with the
// mailbox as it was.
int AppendLocked(const std::string& spool, const std::string& batch, PendingAppend* pending) {
  std::string mailbox = spool + kMailbox;
  int fd = open(mailbox.c_str(), O_RDWR | O_CREAT, 0600);
  if (fd < 0) return -1;
  struct flock lock = {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  bool ok = fcntl(fd, F_SETLKW, &lock) == 0;
  off_t size = ok ? lseek(fd, 0, SEEK_END) : -1;
  ok = ok && size >= 0;
  pending->oldSize = size;
  if (ok && size == 0) {
    ok = WriteNewMailbox(spool, batch, pending);
  } else if (ok) {
    size_t fromAt = 0;
    std::string fitted = FitBatch(fd, size, batch, &fromAt);
    ok = AppendHidden(fd, spool, fitted, fromAt, pending);
  }
  int saved = errno;
  bool complete = false;
  // What reached the disk decides: a whole append counts even when a last flush failed.
  if (size >= 0) ok = SettleAppend(spool, *pending, &complete) && complete;
  close(fd);
  errno = saved;
  return ok ? 0 : -1;
}

}  // namespace

bool NeedsFromQuote(const char* line, size_t length) {
  size_t i = 0;
  while (i < length && line[i] == '>') i++;
  return length - i >= 5 && memcmp(line + i, "From ", 5) == 0;
}

void FinishPendingAppend(const SyncSettings& settings) {
  PendingAppend pending;
  if (!ReadRecord(settings.spoolHost, &pending)) {
    if (access((settings.spoolHost + kPendingRecord).c_str(), F_OK) == 0)
      fprintf(stderr, "tvksync: %s%s cannot be read; remove it once incoming.mai is checked\n",
              settings.spoolHost.c_str(), kPendingRecord);
    return;
  }
  bool complete = false;
  if (!SettleAppend(settings.spoolHost, pending, &complete))
    fprintf(stderr, "tvksync: cannot take back the unfinished append recorded in %s%s\n", settings.spoolHost.c_str(),
            kPendingRecord);
  else if (complete)
    fprintf(stderr, "tvksync: finished an append to incoming.mai that an earlier run had written whole\n");
  else
    fprintf(stderr, "tvksync: took back an append to incoming.mai that an earlier run left unfinished\n");
}

int AppendFetchedMail(const SyncSettings& settings) {
  PendingAppend pending;
  pending.files = ListMaildir(settings.mailDir);
  if (pending.files.empty()) return 0;
  std::string batch;
  for (const std::string& file : pending.files) {
    std::string text;
    struct stat info;
    if (!ReadWholeFile(file, &text) || stat(file.c_str(), &info) != 0) {
      fprintf(stderr, "tvksync: cannot read %s: %s\n", file.c_str(), strerror(errno));
      return -1;
    }
    batch += MailboxMessage(text, info.st_mtime, "\r\n");
  }
  std::string lock = settings.spoolHost + kMailbox + ".lock";
  if (!TakeDotLock(lock)) {
    fprintf(stderr, "tvksync: cannot lock incoming.mai (%s)\n", lock.c_str());
    return -1;
  }
  int result = AppendLocked(settings.spoolHost, batch, &pending);
  unlink(lock.c_str());
  if (result != 0) {
    fprintf(stderr, "tvksync: cannot append to incoming.mai: %s; the messages stay in %s\n", strerror(errno),
            settings.mailDir.c_str());
    return -1;
  }
  return static_cast<int>(pending.files.size());
}

int DeliverToMaildir(const std::string& mailDir) {
  for (const char* sub : {"", "/tmp", "/new", "/cur"}) mkdir((mailDir + sub).c_str(), 0700);
  char name[128];
  char host[64] = "localhost";
  gethostname(host, sizeof host - 1);
  snprintf(name, sizeof name, "%lld.P%dQ%ld.%s", static_cast<long long>(time(nullptr)), getpid(),
           static_cast<long>(clock()), host);
  std::string temp = mailDir + "/tmp/" + name, final = mailDir + "/new/" + name;
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) return -1;
  char buffer[65536];
  ssize_t got;
  off_t at = 0;
  bool ok = true;
  while (ok && (got = read(0, buffer, sizeof buffer)) > 0) {
    ok = WriteAll(fd, buffer, static_cast<size_t>(got), at);
    at += got;
  }
  ok = ok && got == 0 && fsync(fd) == 0;
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), final.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  SyncDirectory(mailDir + "/new");
  return ok ? 0 : -1;
}
