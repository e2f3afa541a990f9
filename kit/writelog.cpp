// The write log (see writelog.h): a record of every change the file services
// make to the disk, for replaying a power cut in tests.
#include "kit/writelog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each hook builds its whole record as one string and appends it to a log descriptor that the
// first hook to run opens. WriteLogOpen gives a descriptor a stream id in g_ids, and the write,
// sync and close hooks skip descriptors that have none. The path hooks keep no such state.
enum { kMaxDescriptors = 4096 };

int g_logFd = -2;  // -2 not looked at yet, -1 no log
// Starts at 1 because 0 in g_ids means no stream; a descriptor number used again gets a fresh id.
unsigned long g_nextId = 1;
unsigned long g_ids[kMaxDescriptors];  // stream id of each open descriptor, 0 none

bool LogActive() {
  if (g_logFd == -2) {
    const char* path = getenv("TVK_WRITELOG");
    // An unset or empty variable and a failed open all give -1, so the environment is not read
    // again until WriteLogReset.
    g_logFd = path && *path ? open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666) : -1;
  }
  return g_logFd >= 0;
}

void Append(const std::string& record) {
  const char* p = record.data();
  size_t left = record.size();
  while (left > 0) {
    // A short write continues with the rest; an error drops what is left, and the caller is not
    // told.
    ssize_t n = write(g_logFd, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

unsigned long IdOf(int fd) { return fd >= 0 && fd < kMaxDescriptors ? g_ids[fd] : 0; }

std::string Line(char letter, const std::string& fields) { return std::string(1, letter) + " " + fields + "\n"; }

}  // namespace

void WriteLogReset() {
  if (g_logFd >= 0) close(g_logFd);
  g_logFd = -2;
}

void WriteLogOpen(int fd, const char* hostPath, int openFlags) {
  if (!LogActive() || fd < 0 || fd >= kMaxDescriptors || (openFlags & O_ACCMODE) == O_RDONLY) return;
  g_ids[fd] = g_nextId++;
  // Truncation wins when both flags are set.
  const char* kind = (openFlags & O_TRUNC) ? "T" : (openFlags & O_APPEND) ? "A" : "K";
  Append(Line('O', std::to_string(g_ids[fd]) + " " + kind + " " + hostPath));
}

void WriteLogWrite(int fd, const char* data, size_t size) {
  if (!LogActive() || IdOf(fd) == 0) return;
  // The position is already past the data: 10 bytes ending at 110 give offset 100, in append mode
  // too.
  long long offset = static_cast<long long>(lseek(fd, 0, SEEK_CUR)) - static_cast<long long>(size);
  std::string record = Line('W', std::to_string(IdOf(fd)) + " " + std::to_string(offset) + " " + std::to_string(size));
  record.append(data, size);
  Append(record);
}

void WriteLogSync(int fd) {
  if (LogActive() && IdOf(fd) != 0) Append(Line('S', std::to_string(IdOf(fd))));
}

void WriteLogClose(int fd) {
  if (!LogActive() || IdOf(fd) == 0) return;
  // Must come before the id is cleared, as the record needs it.
  Append(Line('X', std::to_string(IdOf(fd))));
  g_ids[fd] = 0;
}

void WriteLogSyncPath(const char* hostPath) {
  if (LogActive()) Append(Line('P', hostPath));
}

void WriteLogRename(const char* from, const char* to) {
  if (LogActive()) Append(Line('R', std::string(from) + "\t" + to));
}

void WriteLogRemove(const char* hostPath) {
  if (LogActive()) Append(Line('U', hostPath));
}

void WriteLogCreate(const char* hostPath) {
  if (LogActive()) Append(Line('N', hostPath));
}

void WriteLogTruncate(const char* hostPath, long long length) {
  // The length goes first, so a path with blanks can run to the line's end.
  if (LogActive()) Append(Line('C', std::to_string(length) + " " + hostPath));
}

void WriteLogMkdir(const char* hostPath) {
  if (LogActive()) Append(Line('M', hostPath));
}
