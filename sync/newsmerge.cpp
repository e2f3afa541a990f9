// Fetched news into incoming.nws: the articles the news fetch (slrnpull's
// layout: <newsdir>/news/<group as folders>/<number>) left for the groups
// incoming.jn lists are merged into the separator-format news file, each
// group's new articles behind its old ones, new groups at the end, with the
// matching incoming.idx. Both files are written anew as temporary files and
// replaced together through the indexer's journal, which the indexer and the
// reader finish at their next start should this run stop half way. The
// articles leave the news directory only once the new files stand: before
// the commit, incoming.xsn records the new news file (its device and inode,
// which the rename keeps) and the article files merged into it; a run that
// finds the record removes those files when incoming.nws is that file, and
// keeps them otherwise, so no article is lost or merged twice.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/newsindex.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"
#include "sync/sync.h"

namespace {

enum { GROUP_NAME_MAX = 66 };  // what a line of incoming.idx can carry back to the indexer
const char kMergeRecord[] = "/incoming.xsn";

struct OldGroup {
  std::string name;
  int64_t begin;  // the group's first separator line
  int64_t end;    // where the next group's region (or the file) begins
};

struct NewArticle {
  std::string path;
  std::string text;  // CR LF lines
};

std::string SpoolFile(const SyncSettings& settings, const char* name) {
  std::string dir = settings.spool;
  if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
  return dir + name;
}

bool AllDigits(const char* name) {
  if (!*name) return false;
  for (const char* p = name; *p; p++)
    if (*p < '0' || *p > '9') return false;
  return true;
}

// The article files of a group in the news directory, by number.
std::vector<std::string> GroupArticles(const SyncSettings& settings, const std::string& group) {
  std::string dir = settings.newsDir + "/news/" + group;
  std::replace(dir.begin() + static_cast<long>(settings.newsDir.size()) + 6, dir.end(), '.', '/');
  std::vector<std::pair<long long, std::string>> numbered;
  DIR* d = opendir(dir.c_str());
  if (!d) return {};
  while (dirent* entry = readdir(d))
    if (AllDigits(entry->d_name)) numbered.emplace_back(atoll(entry->d_name), dir + "/" + entry->d_name);
  closedir(d);
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> files;
  for (auto& n : numbered) files.push_back(n.second);
  return files;
}

// An article file as CR LF text that ends with a line end; false when it
// cannot be read or would not read back as one article.
bool LoadArticle(const std::string& path, std::string* text) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string raw;
  char buffer[65536];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) raw.append(buffer, got);
  bool ok = !ferror(f);
  fclose(f);
  text->clear();
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    if (raw[i] == '\n') *text += '\r';
    *text += raw[i];
  }
  if (!text->empty() && text->back() != '\n') *text += "\r\n";
  SeparatedCheck check = {};
  CheckSeparatedPiece(&check, reinterpret_cast<const unsigned char*>(text->data()), text->size());
  return ok && ReadsBackWhole(&check);
}

// The groups of the present news file and their regions. 0; -1 when the file
// cannot be merged into (message printed).
int ReadOldGroups(const SyncSettings& settings, std::vector<OldGroup>* groups) {
  std::string news = SpoolFile(settings, "incoming.nws");
  int64_t size = DosPathSize(news.c_str());
  if (size <= 0) return 0;
  DosFile* f = DosOpen(news.c_str(), "rb");
  int first = f ? DosGetc(f) : -1;
  if (f) DosClose(f);
  if (first != 0x01) {
    fprintf(stderr, "tvksync: incoming.nws is not in separator format; run tvkix -c once, then tvksync again\n");
    return -1;
  }
  DosFile* index = DosOpen(SpoolFile(settings, "incoming.idx").c_str(), "rb");
  if (!index) {
    fprintf(stderr, "tvksync: incoming.nws has no incoming.idx; run tvkix -c once, then tvksync again\n");
    return -1;
  }
  NewsIndexEntry entry;
  while (ReadNewsIndexEntry(index, &entry) == 1) {
    if (entry.offset < SEPARATOR_LENGTH || entry.offset > size) continue;
    groups->push_back({entry.name, entry.offset - SEPARATOR_LENGTH, size});
  }
  DosClose(index);
  std::vector<OldGroup> byStart = *groups;
  for (OldGroup& g : *groups)
    for (const OldGroup& other : byStart)
      if (other.begin > g.begin && other.begin < g.end) g.end = other.begin;
  return 0;
}

bool CopyRegion(DosFile* in, DosFile* out, int64_t begin, int64_t end) {
  if (DosSeek(in, begin, SEEK_SET) != 0) return false;
  char buffer[65536];
  for (int64_t left = end - begin; left > 0;) {
    size_t want = left > static_cast<int64_t>(sizeof buffer) ? sizeof buffer : static_cast<size_t>(left);
    size_t got = DosRead(buffer, want, in);
    if (got != want || DosWrite(buffer, got, out) != got) return false;
    left -= static_cast<int64_t>(got);
  }
  return true;
}

bool WriteArticles(DosFile* out, const std::vector<NewArticle>& articles) {
  for (const NewArticle& a : articles) {
    if (DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH) return false;
    if (DosWrite(a.text.data(), a.text.size(), out) != a.text.size()) return false;
    if (DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH) return false;
  }
  return true;
}

// One group of the new file: its old region, then its new articles, and its line in the index.
bool WriteGroup(DosFile* oldNews, DosFile* news, DosFile* index, const std::string& name, const OldGroup* old,
                const std::vector<NewArticle>& added) {
  int64_t start = DosTell(news) + SEPARATOR_LENGTH;
  if (old && !CopyRegion(oldNews, news, old->begin, old->end)) return false;
  if (!WriteArticles(news, added)) return false;
  return WriteNewsIndexEntry(index, start, name.c_str()) == 0;
}

std::string HostFile(const char* dosPath) {
  char host[1024];
  return DosHostPath(dosPath, host, sizeof host) == 0 ? host : "";
}

// The record of a merge about to be committed: the new news file's identity,
// then the article files that go into it.
bool WriteMergeRecord(const SyncSettings& settings, const char* newsTemp,
                      const std::vector<std::vector<NewArticle>>& added) {
  struct stat info;
  if (stat(HostFile(newsTemp).c_str(), &info) != 0) return false;
  std::string path = settings.spoolHost + kMergeRecord;
  FILE* f = fopen(path.c_str(), "w");
  if (!f) return false;
  bool ok = fprintf(f, "%llu %llu\n", static_cast<unsigned long long>(info.st_dev),
                    static_cast<unsigned long long>(info.st_ino)) > 0;
  for (const auto& group : added)
    for (const NewArticle& a : group) ok = ok && fprintf(f, "%s\n", a.path.c_str()) > 0;
  ok = ok && fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = fclose(f) == 0 && ok;
  int dir = open(settings.spoolHost.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return ok;
}

// Ends a merge a record names: its articles leave the news directory when
// incoming.nws is the file it made.
void SettleMerge(const SyncSettings& settings) {
  std::string path = settings.spoolHost + kMergeRecord;
  FILE* f = fopen(path.c_str(), "r");
  if (!f) return;
  unsigned long long dev = 0, ino = 0;
  bool read = fscanf(f, "%llu %llu\n", &dev, &ino) == 2;
  struct stat info;
  bool committed = read && stat((settings.spoolHost + "/incoming.nws").c_str(), &info) == 0 && info.st_dev == dev &&
                   info.st_ino == ino;
  char line[4096];
  while (committed && fgets(line, sizeof line, f)) {
    line[strcspn(line, "\n")] = '\0';
    if (*line) unlink(line);
  }
  fclose(f);
  unlink(path.c_str());
}

// Writes and commits the merged pair.
int CommitMerge(const SyncSettings& settings, const std::vector<OldGroup>& old, const std::vector<std::string>& names,
                const std::vector<std::vector<NewArticle>>& added) {
  std::string newsPath = SpoolFile(settings, "incoming.nws"), indexPath = SpoolFile(settings, "incoming.idx");
  char newsTemp[REPLACE_PATH_SIZE], indexTemp[REPLACE_PATH_SIZE];
  ReplacementFile news = {}, index = {};
  if (ReplacementTempName(newsPath.c_str(), 'x', newsTemp, sizeof newsTemp) != 0 ||
      ReplacementTempName(indexPath.c_str(), 'x', indexTemp, sizeof indexTemp) != 0 ||
      BeginReplacement(&news, newsPath.c_str(), newsTemp) != 0)
    return -1;
  if (BeginReplacement(&index, indexPath.c_str(), indexTemp) != 0) {
    AbandonReplacement(&news);
    return -1;
  }
  DosFile* oldNews = old.empty() ? nullptr : DosOpen(newsPath.c_str(), "rb");
  bool ok = old.empty() || oldNews;
  std::vector<bool> done(names.size(), false);
  for (const OldGroup& g : old) {
    size_t i = std::find(names.begin(), names.end(), g.name) - names.begin();
    bool adds = i < names.size() && !done[i];
    ok = ok && WriteGroup(oldNews, news.file, index.file, g.name, &g, adds ? added[i] : std::vector<NewArticle>());
    if (adds) done[i] = true;
  }
  for (size_t i = 0; i < names.size(); i++)
    if (!done[i] && !added[i].empty())
      ok = ok && WriteGroup(nullptr, news.file, index.file, names[i], nullptr, added[i]);
  if (oldNews) DosClose(oldNews);
  ok = FinishReplacement(&news) == 0 && ok;
  ok = FinishReplacement(&index) == 0 && ok;
  if (!ok) {
    AbandonReplacement(&news);
    AbandonReplacement(&index);
    return -1;
  }
  if (!WriteMergeRecord(settings, newsTemp, added)) {
    AbandonReplacement(&news);
    AbandonReplacement(&index);
    return -1;
  }
  ReplacementSet set = {};
  SetAddReplacement(&set, &news);
  SetAddReplacement(&set, &index);
  std::string journal = SpoolFile(settings, "incoming.xxj");
  char failed[REPLACE_PATH_SIZE];
  int result = CommitSet(&set, journal.c_str(), failed, sizeof failed);
  AbandonReplacement(&news);
  AbandonReplacement(&index);
  // Nothing changed (-1): the record goes; a change stopped part way (-2):
  // it stays, for the run that finishes the journal.
  if (result == -1) unlink((settings.spoolHost + kMergeRecord).c_str());
  return result == 0 ? 0 : -1;
}

// Finishes a replacement of the spool's files that a stopped run of any of
// the programs left, so that the files read now are whole.
int FinishPendingSpoolSets(const SyncSettings& settings) {
  for (const char* name : {"incoming.xrj", "incoming.xxj"}) {
    char failed[REPLACE_PATH_SIZE];
    if (FinishPendingSet(SpoolFile(settings, name).c_str(), failed, sizeof failed) != 0) {
      fprintf(stderr, "tvksync: cannot finish replacing %s, begun by an earlier run\n", failed[0] ? failed : name);
      return -1;
    }
  }
  return 0;
}

}  // namespace

std::vector<std::string> ReadSubscriptions(const SyncSettings& settings) {
  std::vector<std::string> groups;
  DosFile* f = DosOpen(SpoolFile(settings, "incoming.jn").c_str(), "rt");
  if (!f) return groups;
  char line[512];
  while (DosGets(line, sizeof line, f)) {
    char* p = line + strspn(line, " \t");
    size_t length = strcspn(p, " \t\r\n");
    if (length == 0 || *p == '#') continue;
    std::string name(p, length);
    if (name.size() > GROUP_NAME_MAX) {
      fprintf(stderr, "tvksync: incoming.jn: group name %s is longer than %d characters; left out\n", name.c_str(),
              GROUP_NAME_MAX);
      continue;
    }
    if (std::find(groups.begin(), groups.end(), name) == groups.end()) groups.push_back(name);
  }
  DosClose(f);
  return groups;
}

int WriteSlrnpullConf(const SyncSettings& settings, const std::vector<std::string>& groups) {
  mkdir(settings.newsDir.c_str(), 0700);
  std::string path = settings.newsDir + "/slrnpull.conf";
  std::string temp = path + ".tmp";
  FILE* f = fopen(temp.c_str(), "w");
  if (!f) return -1;
  fprintf(f, "# Written by tvksync from incoming.jn at each run; edit incoming.jn instead.\n");
  fprintf(f, "# group  articles-to-fetch  days-to-keep  headers-only\n");
  fprintf(f, "default 1000 0 0\n");
  for (const std::string& g : groups) fprintf(f, "%s\n", g.c_str());
  bool ok = fclose(f) == 0;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok ? 0 : -1;
}

int MergeFetchedNews(const SyncSettings& settings, const std::vector<std::string>& groups) {
  if (FinishPendingSpoolSets(settings) != 0) return -1;
  SettleMerge(settings);
  std::vector<std::vector<NewArticle>> added(groups.size());
  size_t count = 0;
  for (size_t i = 0; i < groups.size(); i++) {
    for (const std::string& path : GroupArticles(settings, groups[i])) {
      NewArticle a{path, ""};
      if (!LoadArticle(path, &a.text)) {
        fprintf(stderr, "tvksync: %s cannot be read or holds separator bytes; left where it is\n", path.c_str());
        continue;
      }
      added[i].push_back(a);
      count++;
    }
  }
  if (count == 0) return 0;
  std::vector<OldGroup> old;
  if (ReadOldGroups(settings, &old) != 0) return -1;
  if (CommitMerge(settings, old, groups, added) != 0) {
    fprintf(stderr, "tvksync: cannot write the new incoming.nws and incoming.idx; the articles stay in %s\n",
            settings.newsDir.c_str());
    return -1;
  }
  SettleMerge(settings);
  return static_cast<int>(count);
}
