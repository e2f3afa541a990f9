// A save killed at every write, rename, remove, open and close in turn (a
// forked child dies by SIGKILL from the fault injection). After each crash
// every file is wholly old or wholly new, and whichever runs next, the reader
// or tvkix, finishes or drops the stopped commit and loses no article: the
// reader shows every kept article, and tvkix indexes every kept article into
// its own group.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/reader/store_fixture.h"

namespace {

class StoreCrash : public StoreTest {
 public:
  std::vector<FixtureGroup> groups;  // flags as the user left them
  std::vector<FixtureGroup> kept;
  std::map<std::string, std::string> oldFiles, newFiles;

  void SetUp() override {
    StoreTest::SetUp();
    groups = SampleGroups();
    for (const char* subject : {"Lunch", "Other", "Linkers"})
      for (FixtureGroup& g : groups)
        for (FixtureArticle& a : g.articles)
          if (a.subject == subject) a.flags |= ARTICLE_DELETED;
    kept = KeptGroups(groups);
    oldFiles = Expected(BuildSpool(SampleGroups()));
    newFiles = Expected(BuildSpool(kept));
  }

  void ResetSpool() {
    for (const std::string& name : ListDir(spool)) std::remove((spool + "/" + name).c_str());
    for (const std::string& name : Temporaries()) std::remove(drive.Path(name).c_str());
    WriteSpool(BuildSpool(SampleGroups()));
  }

  // Runs the save in a child that dies at the fault. Returns true when the
  // save ran to its end.
  bool SaveInChild(const std::string& crash) {
    pid_t pid = fork();
    if (pid == 0) {
      ResetStore();
      Store.area = AreaNews;
      if (LoadArea(false) != 0) _exit(10);
      MarkAsIn(groups);
      setenv("TVK_CRASH", crash.c_str(), 1);
      FaultReset();
      SaveStore();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      EXPECT_EQ(WTERMSIG(status), SIGKILL);
      return false;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return true;
  }

  void ExpectWholeFiles() {
    for (const auto& [name, text] : FilesWithoutTemporaries(spool)) {
      bool whole = (oldFiles.count(name) && oldFiles[name] == text) || (newFiles.count(name) && newFiles[name] == text);
      EXPECT_TRUE(whole) << name;
    }
  }

  // The reader never shows an article's place as sound while its bytes are
  // another's. Returns the number of kept articles it shows correctly.
  int ReaderShows() {
    ResetStore();
    Store.area = AreaNews;
    int shown = 0;
    if (LoadArea(true) != 0) return 0;
    for (const FixtureGroup& g : kept)
      for (const FixtureArticle& a : g.articles) {
        ArticleEntry* entry = FindArticle(a.subject);
        if (entry == nullptr || OpenText(GroupOf(entry)) != 0) continue;
        if (CheckArticlePlace(entry) != 0) continue;
        EXPECT_EQ(ReadArticle(entry), ArticleText(a)) << a.subject;
        shown++;
      }
    CloseStore(false);
    return shown;
  }

  int KeptCount() {
    int n = 0;
    for (const FixtureGroup& g : kept) n += static_cast<int>(g.articles.size());
    return n;
  }

  // Runs tvkix: every kept article must be in the index, readable, news in
  // its own group.
  void IndexerFindsAll() {
    RunResult run = RunProgram("tvkix", {}, drive);
    ASSERT_EQ(run.status, 0) << run.err;
    ResetStore();
    Store.area = AreaNews;
    EXPECT_EQ(LoadArea(true), 0);
    for (const FixtureGroup& g : kept)
      for (const FixtureArticle& a : g.articles) {
        ArticleEntry* entry = FindArticle(a.subject);
        if (entry == nullptr) {
          ADD_FAILURE() << "tvkix lost " << a.subject;
          continue;
        }
        int32_t group = GroupOf(entry);
        if (g.type == GROUP_NEWS) {
          EXPECT_EQ(std::string(Store.groups[group].name), g.name) << a.subject;
        }
        if (OpenText(group) != 0) {
          ADD_FAILURE() << "cannot open the text of " << a.subject;
          continue;
        }
        EXPECT_EQ(CheckArticlePlace(entry), 0) << a.subject;
        EXPECT_EQ(ReadArticle(entry), ArticleText(a)) << a.subject;
      }
    CloseStore(false);
  }
};

TEST_F(StoreCrash, EveryCrashPointLosesNoArticle) {
  ASSERT_TRUE(FileExists(BinaryPath("tvkix"))) << "build tvkix first";
  int crashes = 0;
  for (const char* service : {"write", "rename", "remove", "open", "close"}) {
    bool completed = false;
    for (int n = 1; n < 500 && !completed; n++) {
      std::string crash = std::string(service) + ":" + std::to_string(n);
      SCOPED_TRACE(crash);
      ResetSpool();
      completed = SaveInChild(crash);
      ExpectWholeFiles();
      if (completed) {
        EXPECT_EQ(Files(spool), newFiles);
        EXPECT_TRUE(Temporaries().empty());
        break;
      }
      crashes++;
      EXPECT_EQ(ReaderShows(), KeptCount()) << "the reader first";
      EXPECT_TRUE(Temporaries().empty());
      IndexerFindsAll();
      ResetSpool();
      SaveInChild(crash);
      IndexerFindsAll();
      if (HasFailure()) return;
    }
    EXPECT_TRUE(completed) << service;
  }
  EXPECT_GT(crashes, 10);
}

}  // namespace
