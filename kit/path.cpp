// The drive map and DOS path translation: "X:" is $TVK_DRIVE_X (C: defaults
// to ~/.tvk/drive_c where that exists, else $XDG_DATA_HOME/tolvek, that is
// ~/.local/share/tolvek), a path beginning with '\' or '/' is on drive C:, a path
// without a drive is relative to the current directory; '\' and '/' both
// separate. ".." components are passed through unchanged.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/dos.h"

namespace {

enum { kRootSize = 1024 };

char g_roots[26][kRootSize];

bool IsDriveLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

const char* HomeDirectory() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir && *entry->pw_dir ? entry->pw_dir : nullptr;
}

bool IsDirectory(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Drive C: without TVK_DRIVE_C: the old ~/.tvk/drive_c while it exists, so an
// existing set-up keeps its files, else the XDG data directory. XDG_DATA_HOME
// counts only when it is an absolute path, as the XDG rules say.
int DefaultDriveC(char* root, size_t size) {
  const char* home = HomeDirectory();
  int written = -1;
  if (home) {
    written = snprintf(root, size, "%s/.tvk/drive_c", home);
    if (written > 0 && static_cast<size_t>(written) < size && IsDirectory(root)) return written;
  }
  const char* data = getenv("XDG_DATA_HOME");
  if (data && data[0] == '/') return snprintf(root, size, "%s/tolvek", data);
  return home ? snprintf(root, size, "%s/.local/share/tolvek", home) : -1;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Appends text to out at *length with every '\' turned into '/'. false when it does not fit.
bool AppendConverted(char* out, size_t size, size_t* length, const char* text) {
  for (const char* p = text; *p; p++) {
    if (*length + 1 >= size) return false;
    out[(*length)++] = *p == '\\' ? '/' : *p;
  }
  out[*length] = '\0';
  return true;
}

}  // namespace

const char* DosDriveRoot(char drive) {
  if (!IsDriveLetter(drive)) return nullptr;
  char letter = UpperLetter(drive);
  char name[] = "TVK_DRIVE_X";
  name[10] = letter;
  char* root = g_roots[letter - 'A'];
  const char* value = getenv(name);
  int written = -1;
  if (value && *value) {
    written = snprintf(root, kRootSize, "%s", value);
  } else if (letter == 'C') {
    written = DefaultDriveC(root, kRootSize);
  }
  if (written <= 0 || written >= kRootSize) return nullptr;
  return root;
}

namespace {

// Builds the host path; on failure hostPath may hold a partial result.
int TranslatePath(const char* dosPath, char* hostPath, size_t size) {
  hostPath[0] = '\0';
  const char* rest = dosPath;
  char drive = 0;
  if (IsDriveLetter(dosPath[0]) && dosPath[1] == ':') {
    drive = dosPath[0];
    rest = dosPath + 2;
  } else if (IsSeparator(dosPath[0])) {
    drive = 'C';
  }
  size_t length = 0;
  if (drive) {
    const char* root = DosDriveRoot(drive);
    if (!root) return -1;
    if (!AppendConverted(hostPath, size, &length, root)) return -1;
    // Drop the root's own trailing separators so that exactly one joins them.
    while (length > 1 && hostPath[length - 1] == '/') hostPath[--length] = '\0';
    if (length == 1 && hostPath[0] == '/' && IsSeparator(*rest)) hostPath[--length] = '\0';
    bool needSeparator = *rest && !IsSeparator(*rest) && hostPath[length - 1] != '/';
    if (needSeparator && !AppendConverted(hostPath, size, &length, "/")) return -1;
  }
  return AppendConverted(hostPath, size, &length, rest) ? 0 : -1;
}

}  // namespace

int DosHostPath(const char* dosPath, char* hostPath, size_t size) {
  if (!dosPath || !hostPath || size == 0) return -1;
  if (TranslatePath(dosPath, hostPath, size) == 0) return 0;
  hostPath[0] = '\0';
  return -1;
}

int DosShellQuote(const char* hostPath, char* out, size_t size) {
  size_t length = 0;
  auto put = [&](const char* text) {
    size_t n = strlen(text);
    if (length + n + 1 > size) return false;
    memcpy(out + length, text, n);
    length += n;
    return true;
  };
  if (size == 0) return -1;
  bool ok = put("'");
  for (const char* p = hostPath; ok && *p; p++) {
    char one[2] = {*p, '\0'};
    ok = put(*p == '\'' ? "'\\''" : one);
  }
  ok = ok && put("'");
  out[ok ? length : 0] = '\0';
  return ok ? 0 : -1;
}
