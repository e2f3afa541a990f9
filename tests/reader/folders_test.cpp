// Folders and filing in one process: file names proposed and settled, articles
// filed from the news area and inside the folder area with the files compared
// byte for byte, runs that skip deleted articles and mark the filed ones, host
// text files filed with CR LF, and filings failed or killed at every step of
// the platform, each leaving a folder that loads with every article it lists.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "tests/reader/store_fixture.h"
#include "tests/support/spool_model.h"

namespace {

// Builds one index entry as the three lines the tests expect in a .tva file: subject, author, then
// length, flags and offset. Record("Note", "Me", 42, 0, n) ends with the line "42 0 n"; lengths
// and offsets are in bytes of the matching .nws file.
std::string Record(const std::string& subject, const std::string& author, size_t length, int flags, size_t offset) {
  return subject + "\r\n" + author + "\r\n" + std::to_string(length) + " " + std::to_string(flags) + " " +
         std::to_string(offset) + "\r\n";
}

// Starts each test in the news area with three articles loaded, and holds the contents of a folder
// "Work" as strings. Nothing of that folder is on disk until WriteWorkFolder runs, so a test can
// change the strings first or go without the folder.
class FoldersTest : public StoreTest {
 public:
  // The position of an article here is also its index in Store.articles, which is why Article(i),
  // File(i) and WorkWith(i) can share one number.
  std::vector<FixtureGroup> groups = {
      {"alt.test", GROUP_NEWS, {{"Hello", "Cy"}, {"Re: Hello", "Di"}, {"Other", "Ed"}}},
  };
  // The existing folder "Work" (file work) with one article.
  std::string workText = "From: Zed <z@x>\r\nSubject: Kept\r\n\r\nOld.\r\n";
  // A filed text has a separator on both sides, so two texts in a row have two separators between
  // them. The strings below are built from the ones above, so their declaration order matters.
  std::string workNws = kSep + workText + kSep;
  // The length leaves out both separators and the offset points just past the first: workText is
  // 40 bytes, so the last line reads 40, 0 and the size of kSep.
  std::string workTva = Record("Kept", "Zed", workText.size(), 0, kSep.size());
  // The first line is the number of folders listed. A folder's line starts with its article count
  // and ends with its file name and its display name.
  std::string foldersTvg = "00001\r\n00001 002 work Work\r\n";

  // With Settings.move at 1 a run also marks what it files as deleted, so the tests start from 0
  // and the one that needs 1 sets it itself.
  void SetUp() override {
    StoreTest::SetUp();
    Settings.move = 0;
    WriteSpool(BuildSpool(groups));
    ASSERT_EQ(LoadArea(true), 0);
  }

  // Writes the strings as they stand at the call, so a test that wants another list assigns
  // foldersTvg beforehand.
  void WriteWorkFolder() {
    WriteFile(folder + "/work.nws", workNws);
    WriteFile(folder + "/work.tva", workTva);
    WriteFile(folder + "/folders.tvg", foldersTvg);
  }

  // Points into the store's own table, so writing through it sets up the flags a filing sees. Copy
  // what is needed before the store is closed or another area is loaded.
  ArticleEntry* Article(int i) { return &Store.articles[i]; }

  // Files article i of the news group under the given folder name and file name. The -9 stands
  // apart from the results the tests expect of FileArticle (0, -2, -3), so a text that would not
  // open is not mistaken for a refused filing.
  int File(int i, const char* name, const char* file) {
    if (OpenText(0) != 0) return -9;
    const ArticleEntry* a = Article(i);
    return FileArticle(Store.textFile, a->subject, a->author, a->flags, a->length, a->offset, name, file, GROUP_NEWS);
  }

  // What filing article i after the Work folder's article leaves in work.*.
  std::pair<std::string, std::string> WorkWith(int i) {
    std::string text = ArticleText(groups[0].articles[size_t(i)]);
    // The new text starts after the old file and one more separator. With S for the size of kSep,
    // workNws is 40 + 2S bytes, so the offset is 40 + 3S. The flags are 0 here; a test that keeps
    // a flag builds its own record.
    return {workNws + kSep + text + kSep,
            workTva + Record(groups[0].articles[size_t(i)].subject, groups[0].articles[size_t(i)].author, text.size(),
                             0, workNws.size() + kSep.size())};
  }
};

// An empty file asks for a proposal made from the folder's name; otherwise the given file name is
// settled. Result 0 means it can be used as it is, 1 that the user should see it first.
// Lower-casing alone still gives 0 ("Notes" to "notes"), while cutting "abcdefghi" to eight
// characters or dropping characters gives 1.
TEST_F(FoldersTest, FileNamesAreProposedAndSettledByTheRules) {
  WriteWorkFolder();
  struct Case {
    const char* name;
    const char* file;
    int result;
    const char* settled;
  } cases[] = {
      {"Re: Palmtops (old)", "", 1, "repalmto"},  // lower case, forbidden characters out, eight kept
      {"my.notes", "", 1, "notes"},               // only what follows the last dot
      {"Work", "", 0, "work"},                    // an existing folder's own file name
      {"work", "", 1, "work"},                    // a new folder: the candidate ...
      {"work", "work", 1, "work"},                // ... belongs to Work, so asked again
      {"work", "Old.Mail", 1, "mail"},
      {"work", "abcdefghi", 1, "abcdefgh"},
      {"work", "Notes", 0, "notes"},
      {"work", "a$b`c", 1, "abc"},
      {"$`'\"", "", 1, ""},
  };
  for (const Case& c : cases) {
    // The buffer is both input and output: the call rewrites it in place, so each case gets a
    // fresh copy of its literal.
    char file[FOLDER_NAME_SIZE];
    snprintf(file, sizeof file, "%s", c.file);
    EXPECT_EQ(FolderFileName(c.name, file), c.result) << c.name << " / " << c.file;
    EXPECT_STREQ(file, c.settled) << c.name << " / " << c.file;
  }
}

// The header stays at 1 while the folder's own count goes from 1 to 2, since the second filing
// adds an article and not a folder.
TEST_F(FoldersTest, FilingCreatesTheListThenCountsIntoIt) {
  ASSERT_EQ(File(0, "New one", "newone"), 0);
  std::string first = ArticleText(groups[0].articles[0]);
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00001 001 newone New one\r\n");
  ASSERT_EQ(File(2, "New one", "newone"), 0);
  std::string second = ArticleText(groups[0].articles[2]);
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00002 001 newone New one\r\n");
  // Three separators come before the second text, one ahead of the first and two between them,
  // hence the 3 * kSep.size() in its offset below.
  EXPECT_EQ(ReadFile(folder + "/newone.nws"), kSep + first + kSep + kSep + second + kSep);
  EXPECT_EQ(ReadFile(folder + "/newone.tva"),
            Record("Hello", "Cy", first.size(), 0, kSep.size()) +
                Record("Other", "Ed", second.size(), 0, 3 * kSep.size() + first.size()));
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(FoldersTest, FilingIntoAnExistingFolderKeepsTheOtherLinesAndTheOwnBit) {
  foldersTvg = "00002\r\n00003 001 misc Misc things\r\n00001 002 work Work\r\n";
  WriteWorkFolder();
  // Of these two bits only ARTICLE_OWN is expected in the filed record; having been read in the
  // news area does not carry over to the folder.
  Article(1)->flags = ARTICLE_OWN | ARTICLE_READ;
  ASSERT_EQ(File(1, "Work", "work"), 0);
  std::string text = ArticleText(groups[0].articles[1]);
  EXPECT_EQ(ReadFile(folder + "/work.nws"), WorkWith(1).first);
  EXPECT_EQ(ReadFile(folder + "/work.tva"),
            workTva + Record("Re: Hello", "Di", text.size(), ARTICLE_OWN, workNws.size() + kSep.size()));
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00002\r\n00003 001 misc Misc things\r\n00002 002 work Work\r\n");
}

TEST_F(FoldersTest, AFileWithLfLineEndsIsFiledWithCrLf) {
  WriteFile(drive.Path("note.txt"), "Subject: Note\n\nline one\nline two\r\nend\n");
  DosFile* in = DosOpen("c:\\note.txt", "rb");
  ASSERT_NE(in, nullptr);
  // A length of -1 takes the text to the end of the file. The input is 38 bytes with four bare LF
  // ends, and each gains a CR, so the record must say 42; the line that already ends in CR LF
  // stays as it is.
  EXPECT_EQ(FileArticle(in, "Note", "Me", FILE_FROM_TEXT_FILE, -1, 0, "Notes", "notes", GROUP_MAIL), 0);
  DosClose(in);
  std::string text = "Subject: Note\r\n\r\nline one\r\nline two\r\nend\r\n";
  EXPECT_EQ(ReadFile(folder + "/notes.nws"), kSep + text + kSep);
  EXPECT_EQ(ReadFile(folder + "/notes.tva"), Record("Note", "Me", text.size(), 0, kSep.size()));
}

// The count in folders.tvg decides how many records are real. Here it says 1 and the index holds
// 2, so "Orphan" goes and the new record takes its place; an index shorter than the count is
// refused instead, as the damaged cases below show.
TEST_F(FoldersTest, RecordsPastTheListedCountAreDroppedBeforeFiling) {
  WriteWorkFolder();
  WriteFile(folder + "/work.tva", workTva + Record("Orphan", "Nobody", 5, 0, 999));
  ASSERT_EQ(File(0, "Work", "work"), 0);
  EXPECT_EQ(ReadFile(folder + "/work.tva"), WorkWith(0).second);
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00002 002 work Work\r\n");
}

TEST_F(FoldersTest, ARunFilesTheLiveArticlesAndMarksThem) {
  struct Case {
    int move;
    int marked;
  } cases[] = {{0, ARTICLE_FILED}, {1, ARTICLE_FILED | ARTICLE_DELETED}};
  for (const Case& c : cases) {
    // Without removing the first pass's files the second would add to them, and the list would say
    // 4 articles instead of 2.
    std::remove((folder + "/folders.tvg").c_str());
    std::remove((folder + "/run.nws").c_str());
    std::remove((folder + "/run.tva").c_str());
    Settings.move = c.move;
    for (int i = 0; i < 3; i++) Article(i)->flags = i == 0 ? ARTICLE_DELETED : 0;
    SelectGroup(0);
    // The result is the number filed: article 0 is already deleted, so it is skipped and keeps its
    // flags unchanged, leaving 2 of 3.
    EXPECT_EQ(FileArticles(0, 3, "Run", "run"), 2);
    EXPECT_EQ(Article(0)->flags, ARTICLE_DELETED);
    EXPECT_EQ(Article(1)->flags, c.marked);
    EXPECT_EQ(Article(2)->flags, c.marked);
    EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00002 001 run Run\r\n");
    // Two records of three lines each.
    EXPECT_EQ(SplitLines(ReadFile(folder + "/run.tva")).size(), 6u);
  }
}

// The folder area: filing into the loaded folder adds to the table, which
// the store's save writes; the text is on disk at once.
TEST_F(FoldersTest, FilingIntoTheLoadedFolderGoesThroughTheStore) {
  WriteWorkFolder();
  ASSERT_EQ(OpenText(0), 0);
  // The text, length and offset are taken while the news area is loaded, because the store is
  // about to switch to the folders. The spool file is opened separately for the same reason:
  // Store.textFile belongs to the area being left.
  std::string source = ReadArticle(Article(2));
  ArticleEntry other = *Article(2);
  int64_t offset = other.offset, length = other.length;
  DosFile* in = DosOpen("c:\\spool\\incoming.nws", "rb");
  CloseStore(false);
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  SelectGroup(0);
  ASSERT_EQ(OpenGroup(), 0);
  ASSERT_EQ(FileArticle(in, "Other", "Ed", 0, length, offset, "Work", "work", GROUP_NEWS), 0);
  DosClose(in);
  EXPECT_EQ(Store.articleCount, 2);
  EXPECT_EQ(Store.groups[0].count, 2);
  EXPECT_STREQ(Store.articles[1].subject, "Other");
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), foldersTvg);  // until the area is saved
  CloseStore(true);
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00002 002 work Work\r\n");
  EXPECT_EQ(ReadFile(folder + "/work.nws"), workNws + kSep + source + kSep);
}

// A filing into the folder being read that fails at any step takes the
// folder's count back with the entries it appended: the table, the count and
// the store's check agree, and the save leaves the folder as it was.
TEST_F(FoldersTest, AFailedFilingIntoTheLoadedFolderTakesItsCountBack) {
  WriteWorkFolder();
  ASSERT_EQ(OpenText(0), 0);
  int64_t offset = Article(2)->offset, length = Article(2)->length;
  CloseStore(false);
  int failures = 0;
  for (const char* service : {"write", "close"}) {
    // Each n picks a later call of the service to fail. Numbers past the filing's last call let it
    // succeed, which is why the checks on the counts depend on r.
    for (int n = 1; n < 12; n++) {
      std::string step = std::string(service) + ":" + std::to_string(n);
      WriteWorkFolder();
      EnterArea(AreaFolders);
      ASSERT_EQ(LoadArea(false), 0);
      SelectGroup(0);
      ASSERT_EQ(OpenGroup(), 0) << step;
      DosFile* in = DosOpen("c:\\spool\\incoming.nws", "rb");
      // The fault is set after the folder is loaded and cleared before the source is closed and
      // the area saved, so it strikes within the filing alone.
      setenv("TVK_FAIL", step.c_str(), 1);
      FaultReset();
      int r = FileArticle(in, "Other", "Ed", 0, length, offset, "Work", "work", GROUP_NEWS);
      unsetenv("TVK_FAIL");
      FaultReset();
      DosClose(in);
      char message[STORE_MESSAGE_SIZE];
      EXPECT_EQ(StoreCheck(message), 0) << step << ": " << message;
      if (r != 0) {
        failures++;
        EXPECT_EQ(Store.groups[0].count, 1) << step;
        EXPECT_EQ(Store.articleCount, 1) << step;
      }
      // Saving after the failure shows that the table in memory was put back too; a count left at
      // 2 would reach folders.tvg here.
      CloseStore(true);
      if (r != 0) {
        EXPECT_EQ(ReadFile(folder + "/folders.tvg"), foldersTvg) << step;
      }
    }
  }
  // Guards against a loop that passes because no fault struck: more than 2 of the 22 attempts must
  // fail.
  EXPECT_GT(failures, 2) << "the faults reached the filing";
}

// Damaged folder lists and indexes: mended where nothing can be lost, else
// refused with every file left as it was.
TEST_F(FoldersTest, DamagedListsAndIndexesAreMendedOrRefused) {
  std::string longName(5000, 'n');
  std::string binary = std::string("B\x01\xff\x7f", 4) + " name";
  struct Case {
    const char* name;
    std::string list, index;
    int result;
    std::string listAfter;  // "" when the list stays as it was
  } cases[] = {
      {"header above the lines", "00003\r\n00001 002 work Work\r\n", workTva, 0, "00001\r\n00002 002 work Work\r\n"},
      {"truncated last line", foldersTvg + "00001 0", workTva, 0, "00001\r\n00002 002 work Work\r\n"},
      {"binary bytes in a name", "00002\r\n00001 002 work Work\r\n00004 001 bin " + binary + "\r\n", workTva, 0,
       "00002\r\n00002 002 work Work\r\n00004 001 bin " + binary + "\r\n"},
      {"a name of many kilobytes", "00002\r\n00007 001 long " + longName + "\r\n00001 002 work Work\r\n", workTva, -2,
       ""},
      {"garbage after the last line", foldersTvg + "\x01\x02\x03 not a line at all\r\n", workTva, 0,
       "00001\r\n00002 002 work Work\r\n"},
      {"garbage before a line", "00002\r\n\x01\x02\x03 not a line at all\r\n00001 002 work Work\r\n", workTva, -2, ""},
      {"fewer records than listed", "00001\r\n00002 002 work Work\r\n", workTva, -3, ""},
  };
  for (const Case& c : cases) {
    WriteWorkFolder();
    WriteFile(folder + "/folders.tvg", c.list);
    WriteFile(folder + "/work.tva", c.index);
    EXPECT_EQ(File(0, "Work", "work"), c.result) << c.name;
    EXPECT_EQ(ReadFile(folder + "/folders.tvg"), c.listAfter.empty() ? c.list : c.listAfter) << c.name;
    // A refusal must come before anything is written, so the index and the text are compared as
    // well as the list.
    if (c.result != 0) {
      EXPECT_EQ(ReadFile(folder + "/work.tva"), c.index) << c.name;
      EXPECT_EQ(ReadFile(folder + "/work.nws"), workNws) << c.name;
    }
  }
}

// The name "stray" is well formed and no folder list exists, yet the index on disk is enough for
// result 1. Filing under it would mix new records with someone's lost ones, so it is refused and
// no list is created.
TEST_F(FoldersTest, FilesThatNoListedFolderOwnsAreNotTakenOver) {
  WriteFile(folder + "/stray.tva", "Lost\r\nSomeone\r\n5 0 6\r\n");
  char file[FOLDER_NAME_SIZE] = "stray";
  EXPECT_EQ(FolderFileName("Stray", file), 1);
  EXPECT_EQ(File(0, "Stray", "stray"), -3);  // even when asked for directly
  EXPECT_EQ(ReadFile(folder + "/stray.tva"), "Lost\r\nSomeone\r\n5 0 6\r\n");
  EXPECT_FALSE(FileExists(folder + "/folders.tvg"));
}

// In the folder area the chooser offers every folder but the one being read;
// typing that one's name still files into it.
TEST_F(FoldersTest, TheChooserDoesNotOfferTheFolderBeingRead) {
  WriteWorkFolder();
  WriteFile(folder + "/folders.tvg", "00002\r\n00001 002 work Work\r\n00001 002 more More\r\n");
  WriteFile(folder + "/more.nws", workNws);
  WriteFile(folder + "/more.tva", workTva);
  CloseStore(false);
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  SelectGroup(0);
  ASSERT_EQ(OpenGroup(), 0);
  struct Case {
    const char* keys;
    int result;
    const char* name;
  } cases[] = {
      {"Down Enter Enter", 0, "More"},  // the first choice offered
      {"\"Work\" Enter", 0, "Work"},
      {"Esc", 1, ""},
  };
  // Each case replays its own key script from the start, and the remembered folder is cleared so
  // that an earlier choice cannot affect the next.
  for (const Case& c : cases) {
    WriteFile(drive.Path("keys"), c.keys);
    KeyScriptRestart();
    Store.rememberedGroup[0] = '\0';
    const char* name = "";
    const char* file = "";
    EXPECT_EQ(ChooseFolder(nullptr, &name, &file, GROUP_NEWS), c.result) << c.keys;
    EXPECT_STREQ(name, c.name) << c.keys;
  }
  // Leaving the open folder out of the choices must not take it out of the store's table.
  EXPECT_EQ(Store.groupCount, 2);
}

// A '|' would split a name in the pick list: a typed one is refused and comes
// back for mending, a listed one is not offered.
TEST_F(FoldersTest, ANameWithAVerticalBarIsRefusedAndNotOffered) {
  WriteFile(folder + "/folders.tvg", "00002\r\n00001 002 ab A|b\r\n00001 002 plain Plain\r\n");
  struct Case {
    const char* keys;
    const char* name;
  } cases[] = {
      {"Down Enter Enter", "Plain"},
      {"\"x|y\" Enter Enter Backspace Backspace Enter Enter", "x"},
  };
  for (const Case& c : cases) {
    WriteFile(drive.Path("keys"), c.keys);
    KeyScriptRestart();
    Store.rememberedGroup[0] = '\0';
    const char* name = "";
    const char* file = "";
    EXPECT_EQ(ChooseFolder(nullptr, &name, &file, GROUP_NEWS), 0) << c.keys;
    EXPECT_STREQ(name, c.name) << c.keys;
  }
}

// ---- Failures and crashes --------------------------------------------------

class FilingFaults : public FoldersTest {
 public:
  // The folder as it loads: the subjects of the articles it lists, each read
  // back from its place; "" when it does not load.
  std::string LoadedFolder() {
    // Drops what is in memory without saving and loads the folder afresh, so the answer comes from
    // the files. The store is left in the folder area, so a caller that files from the news area
    // again must load that first.
    CloseStore(false);
    ResetStore();
    Store.area = AreaFolders;
    if (LoadArea(true) != 0) return "";
    SelectGroup(0);
    if (OpenGroup() != 0 || OpenGroupText() != 0) return "";
    std::string shown;
    // A sound folder gives "Kept;Hello;". An article whose place does not check out adds "(bad
    // place)", which makes the comparison in ExpectOldOrNew fail.
    for (int32_t i = 0; i < Store.articleCount; i++)
      shown += std::string(Store.articles[i].subject) +
               (CheckArticlePlace(&Store.articles[i]) == 0 ? "" : "(bad place)") + ";";
    return shown;
  }

  // Clears the leftovers of the previous step, temporaries included, so that each step starts from
  // the same files.
  void ResetFolder() {
    for (const std::string& name : ListDir(folder)) std::remove((folder + "/" + name).c_str());
    for (const std::string& name : Temporaries()) std::remove(drive.Path(name).c_str());
    WriteWorkFolder();
  }

  // The list decides which state the folder is in. If it is the new one, the text and index must
  // already be complete, so a filing has to replace the list last. If it is the old one, their
  // bytes are not compared here, since an interrupted filing may have added to them; the folder
  // must still load with just "Kept".
  void ExpectOldOrNew(const std::string& step) {
    auto [nws, tva] = WorkWith(0);
    std::string tvg = ReadFile(folder + "/folders.tvg");
    bool old = tvg == foldersTvg;
    EXPECT_TRUE(old || tvg == "00001\r\n00002 002 work Work\r\n") << step;
    if (!old) {
      EXPECT_EQ(ReadFile(folder + "/work.nws"), nws) << step;
      EXPECT_EQ(ReadFile(folder + "/work.tva"), tva) << step;
    }
    EXPECT_EQ(LoadedFolder(), old ? "Kept;" : "Kept;Hello;") << step;
  }
};

TEST_F(FilingFaults, AFailureAtAnyStepUndoesTheFilingAndSaysWhy) {
  for (const char* service : {"open", "write", "close", "rename", "read"}) {
    for (int n = 1; n < 40; n++) {
      std::string step = std::string(service) + ":" + std::to_string(n);
      ResetFolder();
      // ExpectOldOrNew left the folder area loaded in the previous step, so the news area is
      // loaded again before the fault is set.
      CloseStore(false);
      ResetStore();
      Store.area = AreaNews;
      ASSERT_EQ(LoadArea(true), 0);
      ASSERT_EQ(OpenText(0), 0);
      TranscriptRestart();
      std::remove(drive.Path("transcript").c_str());
      setenv("TVK_FAIL", step.c_str(), 1);
      FaultReset();
      const ArticleEntry* a = Article(0);
      // Calls FileArticle directly because File would open the text first, with the fault already
      // set, and that open could fail in place of the filing.
      int r = FileArticle(Store.textFile, a->subject, a->author, 0, a->length, a->offset, "Work", "work", GROUP_NEWS);
      unsetenv("TVK_FAIL");
      FaultReset();
      std::vector<std::string> boxes = Boxes();
      if (r == 0) {
        EXPECT_TRUE(boxes.empty()) << step;
      } else {
        // A failure is reported once, in a box titled "Save Article"; the 13 characters compared
        // are that title and the bar after it. Unlike after a crash, all three files must then be
        // as they were, byte for byte.
        ASSERT_EQ(boxes.size(), 1u) << step;
        EXPECT_EQ(boxes[0].substr(0, 13), "Save Article|") << step;
        EXPECT_EQ(ReadFile(folder + "/folders.tvg"), foldersTvg) << step;
        EXPECT_EQ(ReadFile(folder + "/work.tva"), workTva) << step;
        EXPECT_EQ(ReadFile(folder + "/work.nws"), workNws) << step;
      }
      ExpectOldOrNew(step);
      // A success at n = 1 does not end the round, and the reads go through all 39 steps whatever
      // the result.
      if (r == 0 && n > 1 && std::string(service) != "read") break;  // past the filing's last call
    }
  }
}

TEST_F(FilingFaults, ACrashAtAnyStepLeavesTheOldListOrTheNewOne) {
  for (const char* service : {"open", "write", "close", "rename"}) {
    for (int n = 1; n < 40; n++) {
      std::string step = std::string(service) + ":" + std::to_string(n);
      ResetFolder();
      // The filing runs in a child so that the crash ends only that process; the parent then
      // examines the files it left.
      pid_t pid = fork();
      if (pid == 0) {
        // The child inherits the parent's store, which after the first step holds the folder area,
        // so it starts over with the news area. It leaves through _exit, which skips the test
        // program's own exit handling.
        CloseStore(false);
        ResetStore();
        Store.area = AreaNews;
        if (LoadArea(true) != 0 || OpenText(0) != 0) _exit(10);
        setenv("TVK_CRASH", step.c_str(), 1);
        FaultReset();
        const ArticleEntry* a = Article(0);
        _exit(FileArticle(Store.textFile, a->subject, a->author, 0, a->length, a->offset, "Work", "work", GROUP_NEWS) ==
                      0
                  ? 0
                  : 11);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      bool crashed = WIFSIGNALED(status);
      // A child may die by a signal or exit with 0. Exit 10 (the news area did not load) and 11
      // (the filing reported a failure) both fail the test.
      EXPECT_TRUE(crashed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << step;
      ExpectOldOrNew(step);
      // A child that was not killed got past the last call of this service, so larger numbers
      // would add nothing.
      if (!crashed) break;
    }
  }
}

}  // namespace
