// Files and directories by DOS path: create-exclusive, rename, delete, mkdir,
// sizes, durable replacement, temporary names, and running a program through
// /bin/sh.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/dos.h"
#include "kit/writelog.h"
#include "kit/fault.h"

extern char** environ;

namespace {

enum { kHostPathSize = 4096 };

struct HostPath {
  char text[kHostPathSize];
};

// Translates path; false (errno ENOENT) when its drive does not exist or it is too long.
bool ToHost(const char* path, HostPath* host) {
  if (path && DosHostPath(path, host->text, sizeof host->text) == 0) return true;
  errno = ENOENT;
  return false;
}

// The directory part of a host path ("." when it has none).
void DirectoryOf(const char* path, char* out, size_t size) {
  const char* slash = strrchr(path, '/');
  if (!slash) {
    snprintf(out, size, ".");
  } else if (slash == path) {
    snprintf(out, size, "/");
  } else {
    snprintf(out, size, "%.*s", static_cast<int>(slash - path), path);
  }
}

// Flushes a file or directory to the disk. 0 or -1.
int SyncPath(const char* hostPath, int flags) {
  int fd = open(hostPath, flags | O_CLOEXEC);
  if (fd < 0) return -1;
  int result = fsync(fd);
  close(fd);
  if (result == 0) WriteLogSyncPath(hostPath);
  return result;
}

}  // namespace

int DosCreateNew(const char* path) {
  if (FaultCheck(FAULT_OPEN)) {
    errno = EIO;
    return -1;
  }
  HostPath host;
  if (!ToHost(path, &host)) return -1;
  int fd = open(host.text, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  close(fd);
  WriteLogCreate(host.text);
  return 0;
}

int DosRename(const char* from, const char* to) {
  if (FaultCheck(FAULT_RENAME)) {
    errno = EIO;
    return -1;
  }
  HostPath hostFrom, hostTo;
  if (!ToHost(from, &hostFrom) || !ToHost(to, &hostTo)) return -1;
  if (rename(hostFrom.text, hostTo.text) != 0) return -1;
  WriteLogRename(hostFrom.text, hostTo.text);
  return 0;
}

int DosRemove(const char* path) {
  if (FaultCheck(FAULT_REMOVE)) {
    errno = EIO;
    return -1;
  }
  HostPath host;
  if (!ToHost(path, &host)) return -1;
  if (unlink(host.text) != 0) return -1;
  WriteLogRemove(host.text);
  return 0;
}

int DosMkdir(const char* path) {
  if (FaultCheck(FAULT_MKDIR)) {
    errno = EIO;
    return -1;
  }
  HostPath host;
  if (!ToHost(path, &host)) return -1;
  if (mkdir(host.text, 0777) != 0) return -1;
  WriteLogMkdir(host.text);
  return 0;
}

int64_t DosPathSize(const char* path) {
  HostPath host;
  struct stat info;
  if (!ToHost(path, &host) || stat(host.text, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
  return info.st_size;
}

int DosIsFile(const char* path) {
  HostPath host;
  struct stat info;
  return ToHost(path, &host) && stat(host.text, &info) == 0 && S_ISREG(info.st_mode) ? 1 : 0;
}

int DosTruncate(const char* path, int64_t length) {
  if (FaultCheck(FAULT_TRUNCATE)) {
    errno = EIO;
    return -1;
  }
  HostPath host;
  if (!ToHost(path, &host)) return -1;
  if (truncate(host.text, static_cast<off_t>(length)) != 0) return -1;
  WriteLogTruncate(host.text, length);
  return 0;
}

// The temp file is flushed once more (cheap when the caller committed it),
// renamed over the target, and the target's directory flushed so that the
// new name survives a power cut. -1 before the rename leaves everything as it
// was; -1 after it (the directory could not be flushed) means the new file
// is in place but may not be durable yet.
int DosReplace(const char* temp, const char* target) {
  if (FaultCheck(FAULT_RENAME)) {
    errno = EIO;
    return -1;
  }
  HostPath hostTemp, hostTarget;
  if (!ToHost(temp, &hostTemp) || !ToHost(target, &hostTarget)) return -1;
  if (SyncPath(hostTemp.text, O_RDONLY) != 0) return -1;
  if (rename(hostTemp.text, hostTarget.text) != 0) return -1;
  WriteLogRename(hostTemp.text, hostTarget.text);
  char directory[kHostPathSize];
  DirectoryOf(hostTarget.text, directory, sizeof directory);
  return SyncPath(directory, O_RDONLY | O_DIRECTORY) == 0 ? 0 : -1;
}

namespace {

uint64_t g_tempState = 0;

// xorshift64* seeded from the process id and the clock.
uint64_t NextRandom() {
  if (g_tempState == 0) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    g_tempState = (static_cast<uint64_t>(getpid()) << 32) ^ static_cast<uint64_t>(now.tv_nsec) ^
                  (static_cast<uint64_t>(now.tv_sec) * 0x9E3779B97F4A7C15ULL) ^ 1;
  }
  g_tempState ^= g_tempState >> 12;
  g_tempState ^= g_tempState << 25;
  g_tempState ^= g_tempState >> 27;
  return g_tempState * 0x2545F4914F6CDD1DULL;
}

}  // namespace

namespace {

// prefix + "tvk_" + six letters or digits, chosen so that nothing has that name.
int MakeTempNameAfter(const char* prefix, size_t prefixLength, char* out, size_t size) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  enum { kTail = sizeof "tvk_XXXXXX" - 1 };
  if (!out || size == 0) return -1;
  out[0] = '\0';
  if (prefixLength + kTail >= size) return -1;
  for (int attempt = 0; attempt < 1000; attempt++) {
    uint64_t bits = NextRandom();
    char name[kHostPathSize];
    if (prefixLength + kTail >= sizeof name) return -1;
    memcpy(name, prefix, prefixLength);
    memcpy(name + prefixLength, "tvk_", 4);
    for (size_t i = prefixLength + 4; i < prefixLength + kTail; i++, bits /= 36) name[i] = kLetters[bits % 36];
    name[prefixLength + kTail] = '\0';
    HostPath host;
    struct stat info;
    if (!ToHost(name, &host)) return -1;
    if (lstat(host.text, &info) != 0 && errno == ENOENT) {
      snprintf(out, size, "%s", name);
      return 0;
    }
  }
  return -1;
}

// Length of the directory part of a DOS path, separator or drive colon included.
size_t DosDirectoryLength(const char* path) {
  size_t length = 0;
  for (size_t i = 0; path[i] != '\0'; i++)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  return length;
}

}  // namespace

int DosMakeTempName(char drive, char* out, size_t size) {
  if (out && size > 0) out[0] = '\0';
  if (!DosDriveRoot(drive)) return -1;
  char prefix[] = {drive, ':', '\\', '\0'};
  return MakeTempNameAfter(prefix, 3, out, size);
}

int DosMakeTempNameBeside(const char* path, char* out, size_t size) {
  if (out && size > 0) out[0] = '\0';
  if (!path) return -1;
  return MakeTempNameAfter(path, DosDirectoryLength(path), out, size);
}

DosFile* DosCreateTempBeside(const char* path, char* out, size_t size) {
  // Another name when one made free was taken before the open (EEXIST).
  for (int attempt = 0; attempt < 100; attempt++) {
    if (DosMakeTempNameBeside(path, out, size) != 0) return nullptr;
    DosFile* file = DosOpen(out, "wbx");
    if (file) return file;
    if (errno != EEXIST) break;
  }
  out[0] = '\0';
  return nullptr;
}

int DosPathExists(const char* path) {
  HostPath host;
  struct stat info;
  return ToHost(path, &host) && lstat(host.text, &info) == 0 ? 1 : 0;
}

int DosSystem(const char* command) {
  if (!command) return -1;
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(command), nullptr};
  pid_t child;
  if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return -1;
  int status;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}
