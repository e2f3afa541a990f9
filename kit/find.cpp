// Wildcard search over a directory by DOS pattern: DOS matching of * and ?
// (case ignored, "*.*" also matches names without a dot), ordinary files
// only, names in ascending byte order. Find first reads the directory once
// and keeps the sorted matching names in a small table of listings that
// belongs to the kit; find next takes the least listed name after the last
// one returned. The find record holds the search's position (the last name),
// so stopping early leaves nothing to free, a file deleted during the search
// is passed over when its turn comes, and a search whose listing was pushed
// out of the table by other searches reads its directory again and goes on
// after its last name.
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "kit/chars.h"
#include "kit/dos.h"

namespace {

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
  if (((pattern[0] >= 'a' && pattern[0] <= 'z') || (pattern[0] >= 'A' && pattern[0] <= 'Z')) && pattern[1] == ':') {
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
  return n > 0 && static_cast<size_t>(n) < sizeof path && stat(path, info) == 0 && S_ISREG(info->st_mode);
}

// The sorted matching names of one directory, as find first read them.
struct Listing {
  unsigned long search = 0;  // the search it belongs to; 0: free
  std::string dir, pattern;
  std::vector<std::string> names;
};

enum { kListings = 4 };
std::mutex ListingsLock;
Listing Listings[kListings];
unsigned long LastSearch = 0;
int NextSlot = 0;

// Reads the matching names of data's directory into a slot of the table for
// a new search. The slot, or nullptr when the directory cannot be read.
Listing* ReadListing(DosFindData* data) {
  DIR* dir = opendir(data->dir);
  if (!dir) return nullptr;
  Listing* listing = &Listings[NextSlot];
  NextSlot = (NextSlot + 1) % kListings;
  listing->names.clear();
  while (const struct dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.' || entry->d_type == DT_DIR || strlen(name) >= sizeof data->name) continue;
    if (DosWildcardMatch(data->pattern, name)) listing->names.emplace_back(name);
  }
  closedir(dir);
  std::sort(listing->names.begin(), listing->names.end());
  listing->search = data->search = ++LastSearch;
  listing->dir = data->dir;
  listing->pattern = data->pattern;
  return listing;
}

Listing* FindListing(const DosFindData* data) {
  for (Listing& listing : Listings)
    if (listing.search != 0 && listing.search == data->search) return &listing;
  return nullptr;
}

// Returns the least listed ordinary file whose name is greater than
// data->name (or the first, when it is empty). 0 or -1.
int FindFrom(DosFindData* data, bool first) {
  std::lock_guard<std::mutex> hold(ListingsLock);
  Listing* listing = first ? nullptr : FindListing(data);
  if (!listing) listing = ReadListing(data);
  if (!listing) return -1;
  std::string last = data->name;
  auto at =
      data->name[0] ? std::upper_bound(listing->names.begin(), listing->names.end(), last) : listing->names.begin();
  for (; at != listing->names.end(); ++at) {
    struct stat info;
    // Not an ordinary file (a link to a directory), or gone: go on after it.
    if (StatFile(data->dir, at->c_str(), &info)) {
      FillFound(data, at->c_str(), info);
      return 0;
    }
  }
  // The search is over: its names are not needed any more.
  listing->search = 0;
  std::vector<std::string>().swap(listing->names);
  return -1;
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
  return FindFrom(data, true);
}

int DosFindNext(DosFindData* data) {
  if (!data || !data->pattern[0] || !data->name[0]) return -1;
  return FindFrom(data, false);
}
