// What the fault matrix and the power-cut test share (see save_fixture.h).
#include "tests/faults/save_fixture.h"

#include <algorithm>
#include <filesystem>

#include "kit/mem.h"

namespace fs = std::filesystem;

const std::string kSeparatorLine("\x01\x01\x01\x01\r\n");
const std::string kMailKey = "(mail)";

namespace {

bool OwnFile(const std::string& rel) {
  return rel.rfind("_dat/", 0) == 0 || rel == "keys" || rel == "transcript" || rel == "counts" || rel == "writelog" ||
         rel == "probe.tvg";
}

// A path under drive C: as a DOS path.
std::string DosPath(const std::string& rel) {
  std::string path = "c:\\" + rel;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

// Reads count records of the open article index a, keeping the live ones.
void TakeRecords(DosFile* a, long count, const std::string& group, const std::string& data, Texts* texts) {
  for (long k = 0; a && k < count; k++) {
    char *subject, *author;
    int64_t length, offset;
    int flags;
    if (ReadArticleRecord(a, &subject, &author, &length, &flags, &offset) != 0) return;
    if (!(flags & ARTICLE_DELETED) && offset + length <= static_cast<int64_t>(data.size()))
      texts->insert(group + '\0' + data.substr(size_t(offset), size_t(length)));
    MemFree(subject);
    MemFree(author);
  }
}

// An outgoing file without its Date and Message-ID lines, which change with
// the clock from one run to the next.
std::string WithoutClock(const std::string& rel, const std::string& text) {
  if (fs::path(rel).filename().string().rfind("outgoing.", 0) != 0) return text;
  std::string kept;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    std::string line = text.substr(at, end - at);
    if (line.rfind("Date: ", 0) != 0 && line.rfind("Message-I", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

}  // namespace

FileSet SaveFixture::Snapshot() {
  FileSet files;
  for (const auto& entry : fs::recursive_directory_iterator(drive.root)) {
    if (!entry.is_regular_file()) continue;
    std::string rel = fs::relative(entry.path(), drive.root).string();
    if (!OwnFile(rel)) files[rel] = WithoutClock(rel, ReadFile(entry.path().string()));
  }
  return files;
}

void SaveFixture::ClearDrive() {
  for (const auto& [rel, text] : Snapshot()) std::remove(drive.Path(rel).c_str());
}

Texts SaveFixture::IndexedTexts(const std::string& dir, const std::string& tvgName, bool folders) {
  Texts texts;
  std::string rel = fs::relative(dir, drive.root).string();
  DosFile* g = DosOpen(DosPath(rel + "/" + tvgName).c_str(), "rt");
  DosFile* a = folders ? nullptr : DosOpen(DosPath(rel + "/incoming.tva").c_str(), "rt");
  long lines = 0, count;
  int type;
  char *name, *base;
  if (g && ReadGroupLine(g, 0, &lines, &type, &name, &base) == 0) {
    for (long i = 0; i < lines && ReadGroupLine(g, 2, &count, &type, &name, &base) == 0; i++) {
      std::string data;
      if (folders) {
        if (a) DosClose(a);
        a = DosOpen(DosPath(rel + "/" + (base ? base : "") + ".tva").c_str(), "rt");
        data = ReadFile(dir + "/" + (base ? base : "") + ".nws");
      } else {
        data = ReadFile(dir + ((type & 0x0F) == GROUP_MAIL ? "/incoming.mai" : "/incoming.nws"));
      }
      // Mail is sorted into groups anew by every tvkix run; news keeps its group.
      TakeRecords(a, count, !folders && (type & 0x0F) == GROUP_MAIL ? kMailKey : name, data, &texts);
      MemFree(name);
      MemFree(base);
    }
  }
  if (a) DosClose(a);
  if (g) DosClose(g);
  return texts;
}

bool SaveFixture::Contains(const Texts& all, const Texts& part) {
  return std::includes(all.begin(), all.end(), part.begin(), part.end());
}

bool SaveFixture::SpoolArticlesKept(const Texts& kept) {
  // The reader's next load finishes or clears its own save; tvkix its own.
  ResetStore();
  Store.area = AreaNews;
  LoadArea(true);
  CloseStore(false);
  RunResult run = RunProgram("tvkix", {}, drive);
  if (run.status == 0) return Contains(IndexedTexts(spool, "incoming.tvg", false), kept);
  // A separator news file without its incoming.idx is refused, with every
  // article's bytes still in the text files.
  if (run.err.find("Cannot open index file") == std::string::npos) return false;
  std::string texts = ReadFile(spool + "/incoming.mai") + ReadFile(spool + "/incoming.nws");
  for (const std::string& k : kept)
    if (texts.find(k.substr(k.find('\0') + 1)) == std::string::npos) return false;
  return true;
}

bool SaveFixture::IsTemporary(const std::string& path) {
  std::string base = fs::path(path).filename().string();
  std::string extension = fs::path(path).extension().string();
  return base.rfind("tvk_", 0) == 0 || base == "incoming.unx" || extension.rfind(".xx", 0) == 0 ||
         extension.rfind(".xr", 0) == 0 || base.back() == '~';
}

bool SaveFixture::FolderArticlesKept(const Texts& kept) {
  ResetStore();
  Store.area = AreaFolders;
  LoadArea(true);  // finishes a commit a stop left
  CloseStore(false);
  return Contains(IndexedTexts(folder, "folders.tvg", true), kept);
}

std::vector<FixtureGroup> MarkedSample() {
  std::vector<FixtureGroup> groups = SampleGroups();
  for (FixtureGroup& g : groups)
    for (FixtureArticle& a : g.articles)
      if (a.subject == "Lunch" || a.subject == "Other") a.flags |= ARTICLE_DELETED;
  return groups;
}

Texts KeptTexts(const std::vector<FixtureGroup>& groups) {
  Texts texts;
  for (const FixtureGroup& g : KeptGroups(groups))
    for (const FixtureArticle& a : g.articles)
      texts.insert((g.type == GROUP_MAIL ? kMailKey : g.name) + '\0' + ArticleText(a));
  return texts;
}
