// Wildcard search over a directory by DOS pattern: DOS matching of * and ?
// (case ignored, "*.*" also matches names without a dot), ordinary files
// only, names in ascending byte order. The find record holds all the state:
// each call rescans the directory for the least matching name greater than
// the last one returned, so deleting files during a search is harmless and
// stopping early leaves nothing to free.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>

#include "kit/dos.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Plain glob: * any run of characters, ? exactly one, letters without case.
bool GlobMatch(const char* pattern, const char* name) {
  const char* starPattern = nullptr;
  const char* starName = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starPattern = ++pattern;
      starName = name;
    } else if (*pattern && (*pattern == '?' || LowerAscii(*pattern) == LowerAscii(*name))) {
      pattern++;
      name++;
    } else if (starPattern) {
      pattern = starPattern;
      name = ++starName;
    } else {
      return false;
    }
  }
  while (*pattern == '*') pattern++;
  return *pattern == '\0';
}

}  // namespace

// DOS additions to the glob: a pattern ending in ".*" also matches the names
// without an extension ("*.*" every name, "read.*" also "read"), and a
// pattern ending in a lone "." matches only names without a dot.
bool DosWildcardMatch(const char* pattern, const char* name) {
  if (!pattern || !name) return false;
  if (GlobMatch(pattern, name)) return true;
  size_t length = strlen(pattern);
  char stem[256];
  if (length >= 2 && length < sizeof stem && strcmp(pattern + length - 2, ".*") == 0) {
    snprintf(stem, sizeof stem, "%.*s", static_cast<int>(length - 2), pattern);
    return !strchr(name, '.') && GlobMatch(stem, name);
  }
  if (length >= 1 && length < sizeof stem && pattern[length - 1] == '.') {
    snprintf(stem, sizeof stem, "%.*s", static_cast<int>(length - 1), pattern);
    return !strchr(name, '.') && GlobMatch(stem, name);
  }
  return false;
}

namespace {

// Splits a DOS pattern into its directory (DOS path, possibly empty) and its last component.
void SplitPattern(const char* pattern, char* dir, size_t dirSize, const char** last) {
  const char* cut = pattern;
  if (((pattern[0] >= 'a' && pattern[0] <= 'z') || (pattern[0] >= 'A' && pattern[0] <= 'Z')) &&
      pattern[1] == ':') {
    cut = pattern + 2;
  }
  for (const char* p = pattern; *p; p++) {
    if (*p == '\\' || *p == '/') cut = p + 1;
  }
  *last = cut;
  snprintf(dir, dirSize, "%.*s", static_cast<int>(cut - pattern), pattern);
}

unsigned short PackDosDate(const struct tm& t) {
  return static_cast<unsigned short>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

unsigned short PackDosTime(const struct tm& t) {
  return static_cast<unsigned short>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
}

// Fills the record's visible fields from the file's status; dates outside
// 1980..2107, which DOS cannot hold, are clamped.
void FillFound(DosFindData* data, const char* name, const struct stat& info) {
  struct tm t;
  time_t when = info.st_mtime;
  if (!localtime_r(&when, &t)) memset(&t, 0, sizeof t);
  if (t.tm_year < 80) t = tm{0, 0, 0, 1, 0, 80, 0, 0, 0, 0, nullptr};
  if (t.tm_year > 207) t = tm{58, 59, 23, 31, 11, 207, 0, 0, 0, 0, nullptr};
  data->attrib = DOS_ATTR_ARCHIVE;
  if (!(info.st_mode & S_IWUSR)) data->attrib |= DOS_ATTR_READONLY;
  data->date = PackDosDate(t);
  data->time = PackDosTime(t);
  data->size = info.st_size;
  snprintf(data->name, sizeof data->name, "%s", name);
}

// Status of dir/name when it is an ordinary file.
bool StatFile(const char* dir, const char* name, struct stat* info) {
  char path[2048];
  int n = snprintf(path, sizeof path, "%s/%s", dir, name);
  return n > 0 && static_cast<size_t>(n) < sizeof path && stat(path, info) == 0 &&
         S_ISREG(info->st_mode);
}

bool Candidate(const DosFindData* data, const struct dirent* entry, const char* best) {
  const char* name = entry->d_name;
  if (name[0] == '.' || entry->d_type == DT_DIR) return false;
  if (strlen(name) >= sizeof data->name) return false;
  if (data->name[0] && strcmp(name, data->name) <= 0) return false;
  if (best[0] && strcmp(name, best) >= 0) return false;
  return DosWildcardMatch(data->pattern, name);
}

// Finds the least matching ordinary file whose name is greater than
// data->name (or any, when it is empty). 0 or -1.
int FindFrom(DosFindData* data) {
  for (;;) {
    DIR* dir = opendir(data->dir);
    if (!dir) return -1;
    char best[256] = "";
    while (const struct dirent* entry = readdir(dir)) {
      if (Candidate(data, entry, best)) snprintf(best, sizeof best, "%s", entry->d_name);
    }
    closedir(dir);
    if (!best[0]) return -1;
    struct stat info;
    if (StatFile(data->dir, best, &info)) {
      FillFound(data, best, info);
      return 0;
    }
    // Not an ordinary file (or gone): go on after it.
    snprintf(data->name, sizeof data->name, "%s", best);
  }
}

}  // namespace

int DosFindFirst(const char* pattern, unsigned attrib, DosFindData* data) {
  (void)attrib;  // directories, hidden and system files are never returned
  if (!pattern || !data) return -1;
  memset(data, 0, sizeof *data);
  char dosDir[1024];
  const char* last;
  SplitPattern(pattern, dosDir, sizeof dosDir, &last);
  if (!*last || strlen(last) >= sizeof data->pattern) return -1;
  snprintf(data->pattern, sizeof data->pattern, "%s", last);
  if (!dosDir[0]) {
    snprintf(data->dir, sizeof data->dir, ".");
  } else if (DosHostPath(dosDir, data->dir, sizeof data->dir) != 0) {
    return -1;
  }
  if (!data->dir[0]) snprintf(data->dir, sizeof data->dir, ".");
  return FindFrom(data);
}

int DosFindNext(DosFindData* data) {
  if (!data || !data->pattern[0] || !data->name[0]) return -1;
  return FindFrom(data);
}
