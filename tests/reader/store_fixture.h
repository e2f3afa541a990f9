// Test fixture for the group store: a temporary drive C: with a spool and a
// folder directory, the reader's settings pointing at them, a headless screen
// whose boxes are answered by Esc and recorded in a transcript, and a builder
// that writes a spool exactly as the reader's save (or tvkix -c) leaves it.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "kit/fault.h"
#include "kit/screen/keyscript.h"
#include "kit/screen/transcript.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"
#include "tests/support/e2e.h"

struct FixtureArticle {
  std::string subject;
  std::string author;
  int flags = 0;
  std::string body = "";  // empty: a body made from the subject
};

struct FixtureGroup {
  std::string name;
  int type;  // GROUP_MAIL or GROUP_NEWS
  std::vector<FixtureArticle> articles;
};

// The article's text as it stands in the spool files.
inline std::string ArticleText(const FixtureArticle& a) {
  std::string body = a.body.empty() ? "Text of " + a.subject + ".\r\nSecond line.\r\n" : a.body;
  return "From: " + a.author + " <" + a.author + "@example.org>\r\nSubject: " + a.subject + "\r\n\r\n" + body;
}

// The five spool files in separator format, as the reader's save writes them
// for these groups (groups without articles are left out).
struct SpoolFiles {
  std::string mai, nws, tva, tvg, idx;
};

inline SpoolFiles BuildSpool(const std::vector<FixtureGroup>& groups) {
  static const std::string sep("\x01\x01\x01\x01\r\n");
  SpoolFiles files;
  int lines = 0;
  for (const FixtureGroup& g : groups) {
    if (g.articles.empty()) continue;
    std::string& text = g.type == GROUP_MAIL ? files.mai : files.nws;
    if (g.type == GROUP_NEWS) {
      char line[200];
      snprintf(line, sizeof line, "N %08zu %s\r\n", text.size() + sep.size(), g.name.c_str());
      files.idx += line;
    }
    for (const FixtureArticle& a : g.articles) {
      std::string body = ArticleText(a);
      char pos[64];
      snprintf(pos, sizeof pos, "%zu %d %zu\r\n", body.size(), a.flags, text.size() + sep.size());
      files.tva += a.subject + "\r\n" + a.author + "\r\n" + pos;
      text += sep + body + sep;
    }
    char line[200];
    snprintf(line, sizeof line, "%05zu %03d incoming %s\r\n", g.articles.size(), g.type, g.name.c_str());
    files.tvg += line;
    lines++;
  }
  char header[16];
  snprintf(header, sizeof header, "%05d\r\n", lines);
  if (lines > 0) files.tvg = header + files.tvg;
  return files;
}

// The groups without their deleted articles (and, with delreadnews, without
// read news), as a completed save leaves them.
inline std::vector<FixtureGroup> KeptGroups(std::vector<FixtureGroup> groups, bool delreadnews = false) {
  for (FixtureGroup& g : groups) {
    std::vector<FixtureArticle> kept;
    for (const FixtureArticle& a : g.articles) {
      bool gone = (a.flags & ARTICLE_DELETED) || (delreadnews && g.type == GROUP_NEWS && (a.flags & ARTICLE_READ));
      if (!gone) kept.push_back(a);
    }
    g.articles = kept;
  }
  return groups;
}

// A group list with one deleted flag cleared: the index as loaded, before the
// user marks anything.
inline std::vector<FixtureGroup> Undeleted(std::vector<FixtureGroup> groups) {
  for (FixtureGroup& g : groups)
    for (FixtureArticle& a : g.articles) a.flags &= ~ARTICLE_DELETED;
  return groups;
}

class StoreTest : public ::testing::Test {
 public:
  TempDrive drive;
  std::string spool, folder;

  void SetUp() override {
    spool = drive.Path("spool");
    folder = drive.Path("folder");
    MakeDir(spool);
    MakeDir(folder);
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    setenv("TVK_DISPLAY", "headless", 1);
    setenv("TVK_TRANSCRIPT", drive.Path("transcript").c_str(), 1);
    WriteFile(drive.Path("keys"), "");
    setenv("TVK_KEYS", drive.Path("keys").c_str(), 1);
    unsetenv("TVK_FAIL");
    unsetenv("TVK_CRASH");
    FaultReset();
    TranscriptRestart();
    KeyScriptRestart();
    Settings.spool = spoolSetting;
    Settings.folder = folderSetting;
    Settings.delreadnews = 0;
    Store.rememberedGroup[0] = '\0';
    ResetStore();
    Store.area = AreaNews;
    drive.WriteConfig("[TVK]\r\nuser=me\r\nhost=example.org\r\nspool=c:\\spool\r\nfolder=c:\\folder\r\n");
  }

  void TearDown() override {
    CloseStore(false);
    unsetenv("TVK_FAIL");
    FaultReset();
    TranscriptRestart();
  }

  void WriteSpool(const SpoolFiles& files) {
    auto put = [&](const char* name, const std::string& text) {
      if (!text.empty()) WriteFile(spool + "/" + name, text);
    };
    put("incoming.mai", files.mai);
    put("incoming.nws", files.nws);
    put("incoming.tva", files.tva);
    put("incoming.tvg", files.tvg);
    put("incoming.idx", files.idx);
  }

  // Every file of a directory with its bytes.
  std::map<std::string, std::string> Files(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const std::string& name : ListDir(dir)) files[name] = ReadFile(dir + "/" + name);
    return files;
  }

  // What the spool directory must hold: the non-empty files of a built spool.
  static std::map<std::string, std::string> Expected(const SpoolFiles& files) {
    std::map<std::string, std::string> expected;
    if (!files.mai.empty()) expected["incoming.mai"] = files.mai;
    if (!files.nws.empty()) expected["incoming.nws"] = files.nws;
    if (!files.tva.empty()) expected["incoming.tva"] = files.tva;
    if (!files.tvg.empty()) expected["incoming.tvg"] = files.tvg;
    if (!files.idx.empty()) expected["incoming.idx"] = files.idx;
    return expected;
  }

  // A save's temporary file or journal: an extension of three characters
  // beginning with "xr" (the reader's) or "xx" (the indexer's).
  static bool IsTemporary(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot != std::string::npos && name.size() == dot + 4 && name[dot + 1] == 'x' &&
           (name[dot + 2] == 'r' || name[dot + 2] == 'x');
  }

  // Temporary files left in the root of drive C:, the spool and the folders.
  std::vector<std::string> Temporaries() {
    std::vector<std::string> found;
    for (const std::string& name : ListDir(drive.root))
      if (name.rfind("tvk_", 0) == 0) found.push_back(name);
    for (const std::string& dir : {spool, folder})
      for (const std::string& name : ListDir(dir))
        if (IsTemporary(name)) found.push_back(name);
    return found;
  }

  // The files of a directory without the temporary files.
  std::map<std::string, std::string> FilesWithoutTemporaries(const std::string& dir) {
    std::map<std::string, std::string> files = Files(dir);
    for (auto it = files.begin(); it != files.end();) it = IsTemporary(it->first) ? files.erase(it) : std::next(it);
    return files;
  }

  // The boxes shown so far: "title|text" per box.
  std::vector<std::string> Boxes() {
    std::vector<std::string> boxes;
    std::string text = ReadFile(drive.Path("transcript"));
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      if (line.rfind("box\t", 0) == 0) {
        size_t t = line.find('\t', 4);
        size_t b = line.rfind('\t');
        boxes.push_back(line.substr(4, t - 4) + "|" + line.substr(t + 1, b - t - 1));
      }
      start = end + 1;
    }
    return boxes;
  }

  ArticleEntry* FindArticle(const std::string& subject) {
    for (int32_t i = 0; i < Store.articleCount; i++)
      if (subject == Store.articles[i].subject) return &Store.articles[i];
    return nullptr;
  }

  int32_t GroupOf(const ArticleEntry* a) {
    int32_t index = static_cast<int32_t>(a - Store.articles);
    for (int32_t g = 0; g < Store.groupCount; g++)
      if (index >= Store.groups[g].first && index < Store.groups[g].first + Store.groups[g].count) return g;
    return -1;
  }

  // Marks the fixture's deleted (and read) flags in the loaded store, as the
  // list screens would.
  void MarkAsIn(const std::vector<FixtureGroup>& groups) {
    for (const FixtureGroup& g : groups)
      for (const FixtureArticle& a : g.articles) {
        ArticleEntry* entry = FindArticle(a.subject);
        ASSERT_NE(entry, nullptr) << a.subject;
        entry->flags = a.flags;
      }
    Store.dirty = true;
  }

  // Makes the current group g and opens its text; 0 or -1.
  int OpenText(int32_t g) {
    CloseGroupText();
    SelectGroup(g);
    return OpenGroupText();
  }

  // The article's bytes from the open text file.
  std::string ReadArticle(const ArticleEntry* a) {
    std::string bytes(static_cast<size_t>(a->length), '\0');
    if (DosSeek(Store.textFile, a->offset, SEEK_SET) != 0) return "";
    bytes.resize(DosRead(bytes.data(), bytes.size(), Store.textFile));
    return bytes;
  }

  static inline char spoolSetting[] = "c:\\spool";
  static inline char folderSetting[] = "c:\\folder";
};

// A spool of two mail groups and two news groups; the flags are what the
// user set before leaving.
inline std::vector<FixtureGroup> SampleGroups() {
  return {
      {"me@example.org", GROUP_MAIL, {{"Lunch", "Ann"}, {"Budget", "Bob", ARTICLE_READ}}},
      {"Lists", GROUP_MAIL, {{"Digest 1", "List"}}},
      {"alt.test", GROUP_NEWS, {{"Hello", "Cy"}, {"Re: Hello", "Di", ARTICLE_READ}, {"Other", "Ed"}}},
      {"comp.misc", GROUP_NEWS, {{"Compilers", "Flo"}, {"Linkers", "Gus", ARTICLE_READ}}},
  };
}
