// The reader on hostile input: an index whose offsets point backwards, past
// the end or into the middle of another article; a folder list of 100 000
// folders; and a file name for the editor holding quotes, $(...), backquotes
// and a newline. Each has a sound result: the damaged places are refused and
// nothing is lost, the folder list loads or is refused with a message, and
// the editor gets the name as one argument with nothing run from it.
#include <filesystem>

#include "reader/reading/folders.h"
#include "reader/shell/editor.h"
#include "reader/shell/settings.h"
#include "reader/shell/utils.h"
#include "tests/reader/store_fixture.h"

namespace {

class HostileReader : public StoreTest {};

// Replaces the offset of the n-th record of an article index.
std::string WithOffset(const std::string& tva, int n, long long offset) {
  size_t at = 0;
  for (int line = 0; line < 3 * n + 2; line++) at = tva.find('\n', at) + 1;
  size_t end = tva.find('\r', at);
  std::string numbers = tva.substr(at, end - at);
  size_t last = numbers.rfind(' ');
  return tva.substr(0, at) + numbers.substr(0, last + 1) + std::to_string(offset) + tva.substr(end);
}

TEST_F(HostileReader, OffsetsThatPointElsewhereAreRefusedAndNothingIsLost) {
  std::vector<FixtureGroup> groups = {{"alt.test", GROUP_NEWS, {{"One", "Ann"}, {"Two", "Bob"}, {"Three", "Cy"}}}};
  SpoolFiles files = BuildSpool(groups);
  long long first = 6, second = 6 + static_cast<long long>(ArticleText(groups[0].articles[0]).size()) + 12;
  struct Case {
    const char* name;
    long long offset;  // of the third record
  } cases[] = {
      {"backwards, onto the first article", first},
      {"past the end", static_cast<long long>(files.nws.size()) + 100},
      {"into the middle of the second article", second + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseStore(false);
    SpoolFiles damaged = files;
    damaged.tva = WithOffset(files.tva, 2, c.offset);
    WriteSpool(damaged);
    ResetStore();
    Store.area = AreaNews;
    if (LoadArea(false) != 0) {
      EXPECT_FALSE(Boxes().empty());  // refused as a damaged index, with a message
      continue;
    }
    ASSERT_EQ(OpenText(0), 0);
    EXPECT_EQ(CheckArticlePlace(&Store.articles[0]), 0);
    EXPECT_EQ(CheckArticlePlace(&Store.articles[2]), -1);
    Store.articles[0].flags |= ARTICLE_DELETED;
    Store.dirty = true;
    CloseGroupText();
    SaveStore();
    // The text no longer matches its index: it is kept whole and the user is asked to run tvkix.
    EXPECT_EQ(ReadFile(spool + "/incoming.nws"), files.nws);
    EXPECT_FALSE(Boxes().empty());
  }
}

TEST_F(HostileReader, AFolderListOfOneHundredThousandFolders) {
  std::string tvg = "99999\r\n";
  for (int i = 0; i < 100000; i++) tvg += "00001 002 f" + std::to_string(i) + " Folder " + std::to_string(i) + "\r\n";
  WriteFile(folder + "/folders.tvg", tvg);
  FolderList list;
  int r = LoadFolderList(&list);
  EXPECT_TRUE(r == 0 || r == -2) << r;
  EXPECT_LE(list.count, 100000);
  FreeFolderList(&list);
  ResetStore();
  Store.area = AreaFolders;
  if (LoadArea(false) == 0) {
    EXPECT_LE(Store.groupCount, 100000);
  } else {
    EXPECT_FALSE(Boxes().empty());
  }
}

TEST_F(HostileReader, TheEditorGetsAHostileFileNameAsOneArgument) {
  std::string script = drive.Path("editor.sh");
  WriteFile(script, "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"" + drive.Path("argument") + "\"\n");
  std::string editor = "/bin/sh " + script;
  Settings.editor = editor.data();
  Settings.resume = 0;
  const char name[] = "c:\\a'b\"c$(touch pwned1)`touch pwned2`\nd.txt";
  WriteFile(drive.Path("a'b\"c$(touch pwned1)`touch pwned2`\nd.txt"), "text");
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(drive.root);  // where an injected command would leave its file
  EXPECT_EQ(RunEditor(name), 0);
  std::filesystem::current_path(cwd);
  EXPECT_EQ(ReadFile(drive.Path("argument")), "1|" + drive.Path("a'b\"c$(touch pwned1)`touch pwned2`\nd.txt"));
  EXPECT_FALSE(FileExists(drive.Path("pwned1")));
  EXPECT_FALSE(FileExists(drive.Path("pwned2")));
  Settings.editor = nullptr;
}

}  // namespace
