// Folders, filing, import, write-to-file and kill entries run for real: tvk
// driven headless by key scripts on spools indexed by tvkix, and the folder,
// spool and output files it leaves compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/reader_run.h"
#include "tests/support/spool_model.h"

namespace {

const int FILED = 0x04, OWN = 0x08;

std::string News(const std::string& from, const std::string& subject) {
  return "Path: news!x\r\nFrom: " + from + "\r\nSubject: " + subject + "\r\n\r\nBody of " + subject + ".\r\n";
}

std::string Record(const std::string& subject, const std::string& author, size_t length, int flags, size_t offset) {
  return subject + "\r\n" + author + "\r\n" + std::to_string(length) + " " + std::to_string(flags) + " " +
         std::to_string(offset) + "\r\n";
}

// A folder's two files built from its articles' texts, subjects and authors.
struct FolderFiles {
  std::string nws, tva;
  void Add(const std::string& text, const std::string& subject, const std::string& author, int flags = 0) {
    tva += Record(subject, author, text.size(), flags, nws.size() + kSep.size());
    nws += kSep + text + kSep;
  }
};

// The news group alt.a of every test: Topic, Re: Topic, Else (tva order).
struct ReaderFolders : ::testing::Test {
  TempDrive drive;
  Files before;
  std::vector<Fields> events;  // the transcript of the last run
  std::vector<std::string> texts = {News("p@x", "Topic"), News("q@x", "Re: Topic"), News("r@x", "Else")};
  std::vector<std::string> subjects = {"Topic", "Re: Topic", "Else"};

  void SetUp() override { MakeSpool("move=0\r\nthread=0\r\n"); }

  void MakeSpool(const std::string& settings) {
    drive.WriteConfig(
        "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
        "delreadnews=0\r\n" +
        settings);
    MakeDir(drive.Path("sp"));
    MakeDir(drive.Path("fo"));
    std::string nws;
    for (const std::string& t : texts) nws += kSep + t + kSep;
    WriteFile(Spool("incoming.nws"), nws);
    WriteFile(Spool("incoming.idx"), "N 00000006 alt.a\r\n");
    RunResult r = RunProgram("tvkix", {}, drive);
    ASSERT_EQ(r.status, 0) << r.err;
    before = SpoolFiles();
  }

  std::string Spool(const std::string& name) const { return drive.Path("sp/" + name); }
  std::string Folder(const std::string& name) const { return ReadFile(drive.Path("fo/" + name)); }

  Files SpoolFiles() const {
    Files files;
    for (const char* name : kSpoolNames)
      if (FileExists(Spool(name))) files[name] = ReadFile(Spool(name));
    return files;
  }

  // Runs tvk on the key script; the box titles it showed, in order. env adds
  // fault injection.
  std::vector<std::string> Tvk(const std::string& keys, std::map<std::string, std::string> env = {}) {
    ReaderRun run = RunReader(drive, keys, env);
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    std::vector<std::string> boxes;
    events = run.events;
    EXPECT_EQ(PromptsUnderOtherKeys(events), std::vector<std::string>{});
    for (const Fields& e : events)
      if ((e[0] == "box" || e[0] == "dialog") && e.size() >= 2) boxes.push_back(e[1]);
    for (const std::string& name : ListDir(drive.root)) EXPECT_NE(name.rfind("tvk_", 0), 0u) << name;
    return boxes;
  }

  // The folder list and files that hold the given articles of alt.a.
  FolderFiles FiledArticles(const std::vector<int>& articles) const {
    FolderFiles files;
    SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
    for (int i : articles) files.Add(texts[size_t(i)], subjects[size_t(i)], index.records[size_t(i)].author);
    return files;
  }

  // Runs tvk on the key script until TVK_CRASH kills it, and clears the lock
  // the killed run left, as the user would.
  void TvkKilled(const std::string& keys, const std::string& crash) {
    WriteFile(drive.Path("keys.txt"), keys + "\n");
    RunResult killed = RunProgram(
        "tvk", {}, drive, {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_CRASH", crash}});
    EXPECT_EQ(killed.status, 128 + 9);
    std::remove(Spool("tvk.lck").c_str());
  }

  void ExpectFolder(const std::string& file, const FolderFiles& want) {
    EXPECT_EQ(Folder(file + ".nws"), want.nws) << file;
    EXPECT_EQ(Folder(file + ".tva"), want.tva) << file;
  }
};

// Down to alt.a, the article list; "s" files the selected article.
const char kOpenAltA[] = "Down Enter ";
const char kClearAltA[] = "Backspace Backspace Backspace Backspace Backspace ";  // the proposal "alt.a"

TEST_F(ReaderFolders, FilingIntoANewAndAnExistingFolderThenReadingThemInTheFolderArea) {
  std::vector<std::string> boxes =
      Tvk(std::string(kOpenAltA) + "s " + kClearAltA + "\"Re: Palmtops (old)\" Enter Enter " +  // new: repalmto
          "s Enter " +                                                                          // the same again
          "Esc Esc F2 Enter Enter Esc Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00002 001 repalmto Re: Palmtops (old)\r\n");
  ExpectFolder("repalmto", FiledArticles({0, 1}));
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, {FILED, FILED, 0}, false));
}

TEST_F(ReaderFolders, WithTheMoveSettingFiledArticlesAreDeletedAndAGroupSaveSkipsDeletedOnes) {
  MakeSpool("move=1\r\nthread=0\r\n");
  // Delete Topic in the list, then save the whole group from the group list.
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) + "d Esc s " + kClearAltA + "\"Work\" Enter Enter Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00002 001 work Work\r\n");
  ExpectFolder("work", FiledArticles({1, 2}));
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, {DELETED, DELETED, DELETED}, false));
}

TEST_F(ReaderFolders, FileNamesAreAskedUntilNoOtherFolderUsesThem) {
  WriteFile(drive.Path("fo/folders.tvg"), "00001\r\n00001 001 work Work\r\n");
  FolderFiles work;
  work.Add(News("z@y", "Old"), "Old", "z@y");
  WriteFile(drive.Path("fo/work.nws"), work.nws);
  WriteFile(drive.Path("fo/work.tva"), work.tva);
  // 'work' proposes 'work', which Work uses: asked again until 'work2'.
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) + "s " + kClearAltA + "\"work\" Enter Enter " +
                                       "Backspace Backspace Backspace Backspace \"Old.Mail\" Enter "  // -> mail
                                       "Backspace Backspace Backspace Backspace \"work2\" Enter Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article", "Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00002\r\n00001 001 work Work\r\n00001 001 work2 work\r\n");
  ExpectFolder("work", work);
  ExpectFolder("work2", FiledArticles({0}));
}

// ---- The folder area -------------------------------------------------------

struct ReaderFolderArea : ReaderFolders {
  FolderFiles alpha, beta;
  void SetUp() override {
    ReaderFolders::SetUp();
    alpha.Add(News("x@y", "Kept note"), "Kept note", "x@y");
    beta.Add(News("ann@example.org", "Mine"), "Mine", "z@y", OWN);
    beta.Add(News("z@y", "Theirs"), "Theirs", "z@y");
    WriteFile(drive.Path("fo/f1.nws"), alpha.nws);
    WriteFile(drive.Path("fo/f1.tva"), alpha.tva);
    WriteFile(drive.Path("fo/f2.nws"), beta.nws);
    WriteFile(drive.Path("fo/f2.tva"), beta.tva);
    WriteFile(drive.Path("fo/folders.tvg"), "00002\r\n00001 001 f1 Alpha\r\n00002 001 f2 Beta\r\n");
  }
};

TEST_F(ReaderFolderArea, RenameAsksAgainForAnExistingNameAndKeepsTheFileName) {
  std::vector<std::string> boxes =
      Tvk("Esc F2 F7 Backspace Backspace Backspace Backspace Backspace \"Beta\" Enter "
          "Backspace Backspace Backspace Backspace Backspace \"New name\" Enter Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Edit Folder", "Edit Folder"}));
  EXPECT_EQ(Folder("folders.tvg"), "00002\r\n00001 001 f1 New name\r\n00002 001 f2 Beta\r\n");
  ExpectFolder("f1", alpha);
  ExpectFolder("f2", beta);
}

TEST_F(ReaderFolderArea, RenameRefusesANameWithAVerticalBar) {
  std::vector<std::string> boxes =
      Tvk("Esc F2 F7 Backspace Backspace Backspace Backspace Backspace \"A|b\" Enter "
          "Enter Backspace Backspace Backspace Backspace Backspace \"Ab\" Enter Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Edit Folder", "Edit Folder", "Edit Folder"}));
  EXPECT_EQ(Folder("folders.tvg"), "00002\r\n00001 001 f1 Ab\r\n00002 001 f2 Beta\r\n");
}

TEST_F(ReaderFolderArea, KeypadMovesFoldersAndFolderArticlesAndTheOwnBitSurvives) {
  // Beta up above Alpha; then in Beta, Theirs up above Mine.
  Tvk("Esc F2 Down KP8 Enter Down KP8 Esc Esc Q");
  EXPECT_EQ(Folder("folders.tvg"), "00002\r\n00002 001 f2 Beta\r\n00001 001 f1 Alpha\r\n");
  FolderFiles moved;
  moved.Add(News("z@y", "Theirs"), "Theirs", "z@y");
  moved.Add(News("ann@example.org", "Mine"), "Mine", "z@y", OWN);
  ExpectFolder("f2", moved);
  ExpectFolder("f1", alpha);
}

// Beta read and reordered, then moved above Alpha while loaded: the save
// writes Beta's table into Beta's files.
TEST_F(ReaderFolderArea, TheLoadedFolderFollowsItsMove) {
  Tvk("Esc F2 Down Enter Down KP8 Esc KP8 Esc Q");
  EXPECT_EQ(Folder("folders.tvg"), "00002\r\n00002 001 f2 Beta\r\n00001 001 f1 Alpha\r\n");
  FolderFiles moved;
  moved.Add(News("z@y", "Theirs"), "Theirs", "z@y");
  moved.Add(News("ann@example.org", "Mine"), "Mine", "z@y", OWN);
  ExpectFolder("f2", moved);
  ExpectFolder("f1", alpha);
}

TEST_F(ReaderFolderArea, FilingFromTheFolderAreaIntoTheFolderReadAndIntoANewOne) {
  // In Beta: Mine into Beta itself (typed, not offered), Theirs into a new folder.
  std::vector<std::string> boxes =
      Tvk("Esc F2 Down Enter s Backspace Backspace Backspace Backspace Backspace \"Beta\" Enter "
          "s Backspace Backspace Backspace Backspace Backspace \"Gamma\" Enter Enter Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00003\r\n00001 001 f1 Alpha\r\n00003 001 f2 Beta\r\n00001 001 gamma Gamma\r\n");
  FolderFiles grown = beta;
  grown.Add(News("ann@example.org", "Mine"), "Mine", "z@y", OWN);
  ExpectFolder("f2", grown);
  FolderFiles gamma;
  gamma.Add(News("z@y", "Theirs"), "Theirs", "z@y");
  ExpectFolder("gamma", gamma);
}

// An own message keeps its recipient as its author after the edit: the To or
// Newsgroups value of the edited text, or, when that names none, the author it
// had.
TEST_F(ReaderFolderArea, EditingAFolderArticleFilesTheEditedTextInItsPlaceWithItsMark) {
  drive.WriteConfig(
      "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
      "editor=sed -i s/Body/Edited/\r\nresume=0\r\n");
  const std::string sent = "From: ann@example.org\r\nTo: Zoe Young <z@y>\r\nSubject: Sent\r\n\r\nBody.\r\n";
  const std::string posted = "From: ann@example.org\r\nNewsgroups: alt.a\r\nSubject: Posted\r\n\r\nBody.\r\n";
  const struct {
    std::string text, author, edited;
  } cases[] = {
      {News("ann@example.org", "Mine"), "z@y", "z@y"},  // no recipient header
      {sent, "Zoe Young", "Zoe Young"},
      {posted, "alt.a", "alt.a"},
      {sent, "someone", "Zoe Young"},  // the headers name the recipient
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    FolderFiles own;
    own.Add(c.text, c.text == sent ? "Sent" : c.text == posted ? "Posted" : "Mine", c.author, OWN);
    own.Add(News("z@y", "Theirs"), "Theirs", "z@y");
    WriteFile(drive.Path("fo/f2.nws"), own.nws);
    WriteFile(drive.Path("fo/f2.tva"), own.tva);
    Tvk("Esc F2 Down Enter e Esc Esc Q");
    std::string text = c.text;
    text.replace(text.find("Body"), 4, "Edited");
    FolderFiles want;
    want.Add(text, c.text == sent ? "Sent" : c.text == posted ? "Posted" : "Mine", c.edited, OWN);
    want.Add(News("z@y", "Theirs"), "Theirs", "z@y");
    ExpectFolder("f2", want);
  }
}

// A folder save that fails part way (a rename, once or from there on) when
// the user opens another folder, then that folder saved on leaving: the next
// run opens both folders without a corrupt index, each folder's count in the
// list matching its index, every article whole and none lost or doubled.
TEST_F(ReaderFolderArea, AFolderSaveStoppedPartWayIsFinishedBeforeTheNextSaveWritesBesideIt) {
  // In Beta: Mine deleted; Alpha opened (Beta saved, faulted); in Alpha the note deleted; leaving saves Alpha.
  const std::string keys = "Esc F2 Down Enter d Esc Up Enter d Esc Esc Q";
  std::string report = drive.Path("counts");
  Tvk(keys, {{"TVK_FAULT_REPORT", report}});
  std::string counts = ReadFile(report);
  int renames = std::stoi(counts.substr(counts.find("rename ") + 7));
  ASSERT_GE(renames, 4);
  FolderFiles betaKept;
  betaKept.Add(News("z@y", "Theirs"), "Theirs", "z@y");
  for (int k = 1; k <= renames; k++)
    for (const char* onward : {"", "+"}) {
      std::string fault = "rename:" + std::to_string(k) + onward;
      SCOPED_TRACE(fault);
      for (const std::string& name : ListDir(drive.Path("fo"))) std::remove(drive.Path("fo/" + name).c_str());
      WriteFile(drive.Path("fo/f1.nws"), alpha.nws);
      WriteFile(drive.Path("fo/f1.tva"), alpha.tva);
      WriteFile(drive.Path("fo/f2.nws"), beta.nws);
      WriteFile(drive.Path("fo/f2.tva"), beta.tva);
      WriteFile(drive.Path("fo/folders.tvg"), "00002\r\n00001 001 f1 Alpha\r\n00002 001 f2 Beta\r\n");
      WriteFile(drive.Path("keys.txt"), keys + "\n");
      RunResult r = RunProgram(
          "tvk", {}, drive, {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_FAIL", fault}});
      EXPECT_EQ(r.status, 0) << r.err;
      std::remove(Spool("tvk.lck").c_str());
      // The next run opens Beta and Alpha (when it is still listed).
      std::vector<std::string> boxes = Tvk("Esc F2 Down Enter Esc Up Enter Esc Esc Q");
      for (const std::string& box : boxes) EXPECT_NE(box, "Folders") << "a load error";
      for (const Fields& e : events)
        EXPECT_FALSE(e[0] == "box" && e.size() >= 3 && e[2].find("Corrupt") != std::string::npos) << e[2];
      std::string list = Folder("folders.tvg");
      bool betaNew = Folder("f2.nws") == betaKept.nws && Folder("f2.tva") == betaKept.tva;
      bool betaOld = Folder("f2.nws") == beta.nws && Folder("f2.tva") == beta.tva;
      EXPECT_TRUE(betaNew || betaOld) << Folder("f2.nws") << Folder("f2.tva");
      std::string betaLine = std::string(betaNew ? "00001" : "00002") + " 001 f2 Beta\r\n";
      bool alphaKept = Folder("f1.nws") == alpha.nws && Folder("f1.tva") == alpha.tva;
      std::string want = alphaKept ? "00002\r\n00001 001 f1 Alpha\r\n" + betaLine : "00001\r\n" + betaLine;
      EXPECT_EQ(list, want);
    }
}

// A read that fails at any point of the edit, the copy for the editor
// included, leaves the folder with the article whole: edited, or as it was
// (a copy cut short is reported and never replaces it).
TEST_F(ReaderFolderArea, AReadErrorAnywhereInAnEditNeverLeavesACutArticle) {
  drive.WriteConfig(
      "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
      "editor=sed -i s/Body/Edited/\r\nresume=0\r\n");
  const std::string keys = "Esc F2 Down Enter e Esc Esc Q";
  std::string mine = News("ann@example.org", "Mine");
  mine.replace(mine.find("Body"), 4, "Edited");
  FolderFiles edited;
  edited.Add(mine, "Mine", "ann@example.org", OWN);
  edited.Add(News("z@y", "Theirs"), "Theirs", "z@y");
  std::string report = drive.Path("counts");
  Tvk(keys, {{"TVK_FAULT_REPORT", report}});
  std::string counts = ReadFile(report);
  size_t at = counts.find("read ");
  ASSERT_NE(at, std::string::npos) << counts;
  int reads = std::stoi(counts.substr(at + 5));
  // Every text in the folder's file is one of these whole: a failed save
  // may keep the old text beside the edited one, never a piece of either.
  std::vector<std::string> wholeTexts = {News("ann@example.org", "Mine"), mine, News("z@y", "Theirs")};
  bool copyReported = false;
  for (int k = 1; k <= reads; k++) {
    SCOPED_TRACE("read:" + std::to_string(k));
    WriteFile(drive.Path("fo/f2.nws"), beta.nws);
    WriteFile(drive.Path("fo/f2.tva"), beta.tva);
    WriteFile(drive.Path("fo/folders.tvg"), "00002\r\n00001 001 f1 Alpha\r\n00002 001 f2 Beta\r\n");
    std::remove(drive.Path("transcript.txt").c_str());
    RunResult r = RunProgram("tvk", {}, drive,
                             {{"TVK_DISPLAY", "headless"},
                              {"TVK_KEYS", drive.Path("keys.txt")},
                              {"TVK_TRANSCRIPT", drive.Path("transcript.txt")},
                              {"TVK_FAIL", "read:" + std::to_string(k)}});
    EXPECT_TRUE(r.status == 0 || r.status == 1) << r.err;  // 1: the configuration could not be read
    std::vector<Fields> shown = ReadTranscript(drive.Path("transcript.txt"));
    std::remove(Spool("tvk.lck").c_str());
    // The folder as the next run finds it (a save stopped part way is finished then).
    std::string keysOfEdit = ReadFile(drive.Path("keys.txt"));
    Tvk("Esc F2 Esc Q");
    WriteFile(drive.Path("keys.txt"), keysOfEdit);
    std::string nws = Folder("f2.nws");
    for (size_t pos = 0; pos < nws.size();) {
      size_t end = nws.find(kSep, pos + kSep.size());
      ASSERT_EQ(nws.compare(pos, kSep.size(), kSep), 0) << nws;
      ASSERT_NE(end, std::string::npos) << nws;
      std::string text = nws.substr(pos + kSep.size(), end - pos - kSep.size());
      EXPECT_TRUE(std::find(wholeTexts.begin(), wholeTexts.end(), text) != wholeTexts.end())
          << "[" << text << "] in " << nws;
      pos = end + kSep.size();
    }
    for (const Fields& e : shown)
      if (e[0] == "box" && e.size() >= 3 && e[1] == "File Error" && e[2].find("Error reading from") == 0)
        copyReported = copyReported || (nws == beta.nws && Folder("f2.tva") == beta.tva);
  }
  EXPECT_TRUE(copyReported);
}

// ---- Import and write-to-file ------------------------------------------------

TEST_F(ReaderFolders, ImportFromTheMainMenuFilesEachFileWithCrLfAndSkipsACancelledOne) {
  MakeDir(drive.Path("imp"));
  MakeDir(drive.Path("imp/sub.txt"));  // a directory that matches is passed over
  WriteFile(drive.Path("imp/a.txt"), "Subject: First\nFrom: Al <al@x>\n\nOne.\n");
  WriteFile(drive.Path("imp/b.txt"), "Second file\n");
  WriteFile(drive.Path("imp/c.txt"), "Third\n");
  std::vector<std::string> boxes =
      Tvk("Esc F9 \"c:\\\\imp\\\\*.txt\" Enter "  // News
          "Enter Enter \"Imports\" Enter Enter "  // a.txt: its own headers, a new folder
          "Enter Enter Esc "                      // b.txt: the chooser cancelled
          "Enter Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace Backspace "
          "Enter Enter "  // c.txt: no author, into Imports again
          "Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Import Articles", "a.txt", "a.txt", "Save Article", "Save Article",
                                             "b.txt", "b.txt", "Save Article", "c.txt", "c.txt", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00002 001 imports Imports\r\n");
  FolderFiles want;
  want.Add("Subject: First\r\nFrom: Al <al@x>\r\n\r\nOne.\r\n", "First", "Al");
  want.Add("Third\r\n", "(no subject)", "");
  ExpectFolder("imports", want);
}

// A match whose full path is longer than a path can be is not left out
// silently: it is named in a "File Error" box after the files that fit.
TEST_F(ReaderFolders, ImportNamesAMatchWhosePathIsTooLong) {
  MakeDir(drive.Path("imp"));
  std::string longName = std::string(72, 'n') + ".txt";  // c:\imp\ + 76 characters: 83
  WriteFile(drive.Path("imp/" + longName), "Long\n");
  WriteFile(drive.Path("imp/a.txt"), "Subject: First\nFrom: Al <al@x>\n\nOne.\n");
  std::vector<std::string> boxes =
      Tvk("Esc F9 \"c:\\\\imp\\\\*.txt\" Enter Enter Enter \"Imports\" Enter Enter Enter Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Import Articles", "a.txt", "a.txt", "Save Article", "Save Article",
                                             "File Error"}));
  bool named = false;
  for (const Fields& e : events)
    if (e[0] == "box" && e.size() >= 3 && e[1] == "File Error")
      named = e[2] == "|Cannot open file:||" + longName + "|(name too long)|";
  EXPECT_TRUE(named);
  FolderFiles want;
  want.Add("Subject: First\r\nFrom: Al <al@x>\r\n\r\nOne.\r\n", "First", "Al");
  ExpectFolder("imports", want);
}

// An empty file would be an article the folder's compaction cannot place: it
// is refused, and the failed first filing leaves the file name free.
TEST_F(ReaderFolders, AnEmptyFileIsNotImportedAndLeavesTheNewFolderFree) {
  MakeDir(drive.Path("imp"));
  WriteFile(drive.Path("imp/a.txt"), "");
  WriteFile(drive.Path("imp/b.txt"), "Note\n");
  std::vector<std::string> boxes =
      Tvk("Esc F9 \"c:\\\\imp\\\\*.txt\" Enter "
          "Enter Enter \"Imports\" Enter Enter Enter "  // a.txt: refused
          "Enter Enter Enter Enter "                    // b.txt: the new folder
          "Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Import Articles", "a.txt", "a.txt", "Save Article", "Save Article",
                                             "Save Article", "b.txt", "b.txt", "Save Article", "Save Article"}));
  auto refusal = std::find_if(events.begin(), events.end(), [](const Fields& e) {
    return e[0] == "box" && e.size() >= 3 && e[1] == "Save Article" && e[2] == "|Unable to file article|";
  });
  EXPECT_NE(refusal, events.end());
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 001 imports Imports\r\n");
  FolderFiles want;
  want.Add("Note\r\n", "(no subject)", "unknown");
  ExpectFolder("imports", want);
}

TEST_F(ReaderFolders, WriteWithAndWithoutHeaderAppendsAndOverwrites) {
  // Topic whole into a new file, then its body appended after it.
  Tvk(std::string(kOpenAltA) + "Enter w \"c:\\\\out.txt\" Enter w Tab Enter a Esc Esc Esc Q");
  std::string topic = texts[0];
  std::string body = topic.substr(topic.find("\r\n\r\n") + 4);
  EXPECT_EQ(ReadFile(drive.Path("out.txt")), topic + body);
  // The remembered name is offered only within a run; overwriting replaces the file.
  Tvk(std::string(kOpenAltA) + "Down Enter w \"c:\\\\out.txt\" Enter Enter Esc Esc Esc Q");
  EXPECT_EQ(ReadFile(drive.Path("out.txt")), texts[1]);
}

TEST_F(ReaderFolders, ImportFromTheArticleListProposesTheArticleAndAPatternOfOnlyADirectoryIsRefused) {
  MakeDir(drive.Path("imp"));
  MakeDir(drive.Path("imp/dir.txt"));
  WriteFile(drive.Path("imp/n.txt"), "Subject: Own\n\nNote.\n");
  // From Re: Topic: its subject and author are proposed, the group's name as folder.
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) +
                                       "Down i \"c:\\\\imp\\\\dir*\" Enter Enter "  // refused, again
                                       "\"c:\\\\imp\\\\n.txt\" Tab Enter "          // as mail
                                       "Enter Enter Enter Enter Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Import Articles", "File Error", "Import Articles", "n.txt", "n.txt",
                                             "Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 002 a alt.a\r\n");  // only what follows the dot
  SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
  FolderFiles want;
  want.Add("Subject: Own\r\n\r\nNote.\r\n", "Re: Topic", index.records[1].author);
  ExpectFolder("a", want);
}

TEST_F(ReaderFolders, ImportFromTheViewerProposesTheArticleAndTheGroup) {
  MakeDir(drive.Path("imp"));
  WriteFile(drive.Path("imp/v.txt"), "Subject: Own\n\nNote.\n");
  // In the viewer of Re: Topic: imported as news, every proposal taken.
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) +
                                       "Down Enter i \"c:\\\\imp\\\\v.txt\" Enter "
                                       "Enter Enter Enter Enter Esc Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Import Articles", "v.txt", "v.txt", "Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 001 a alt.a\r\n");
  SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
  FolderFiles want;
  want.Add("Subject: Own\r\n\r\nNote.\r\n", "Re: Topic", index.records[1].author);
  ExpectFolder("a", want);
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, {0, READ, 0}, false));
}

// A queued reply is edited in place from the replies article list and from
// its viewer; nothing else in the spool changes.
TEST_F(ReaderFolders, AReplyFileIsEditedFromTheRepliesListAndViewer) {
  drive.WriteConfig(
      "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
      "editor=sed -i s/Text/Edited/\r\nresume=0\r\n");
  const std::string reply = "To: Bob <bob@x>\r\nSubject: Hi\r\n\r\nText.\r\n";
  for (const char* keys : {"Esc F3 Enter e Esc Esc Q", "Esc F3 Enter Enter e Esc Esc Esc Q"}) {
    WriteFile(Spool("outgoing.m01"), reply);
    Tvk(keys);
    EXPECT_EQ(ReadFile(Spool("outgoing.m01")), "To: Bob <bob@x>\r\nSubject: Hi\r\n\r\nEdited.\r\n") << keys;
    EXPECT_EQ(SpoolFiles(), before) << keys;
    EXPECT_EQ(ListDir(drive.Path("fo")), std::vector<std::string>{}) << keys;
  }
}

TEST_F(ReaderFolders, KillEntriesFromTheArticleListByAuthorAndDeclined) {
  WriteFile(Spool("incoming.act"), "K=Sspam");  // the user's last line has no line end
  // A kills by author (the line is added), K by subject and declined.
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) + "a Enter k Esc Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Kill Article", "Kill Article"}));
  SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
  EXPECT_EQ(ReadFile(Spool("incoming.act")), "K=Sspam\r\nK=F" + index.records[0].author + "\r\n");
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, {DELETED, DELETED, 0}, false));
}

TEST_F(ReaderFolders, AnUnreadableFolderListIsReportedAndNothingIsFiledOrLost) {
  std::string list =
      "00002\r\n00001 001 work Work\r\n\x01\x02garbage line that is not a folder\r\n00001 001 more More\r\n";
  WriteFile(drive.Path("fo/folders.tvg"), list);
  std::vector<std::string> boxes = Tvk(std::string(kOpenAltA) + "s " + kClearAltA + "\"Work\" Enter Esc Esc Q");
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), list);
  EXPECT_FALSE(FileExists(drive.Path("fo/work.nws")));
  EXPECT_EQ(SpoolFiles(), before);
}

TEST_F(ReaderFolders, AnArticleCanBeWrittenToAFileWithBlanksQuotesAndDollarsInItsName) {
  Tvk(std::string(kOpenAltA) + "Enter w \"c:\\\\a b'$`x\\\".txt\" Enter Esc Esc Esc Q");
  EXPECT_EQ(ReadFile(drive.Path("a b'$`x\".txt")), texts[0]);
}

TEST_F(ReaderFolderArea, UnreadInTheViewerKeepsTheOwnMark) {
  // Mine deleted and undeleted with U in the viewer: the folder is saved with its mark.
  Tvk("Esc F2 Down Enter Enter d P u Esc Esc Esc Q");
  ExpectFolder("f2", beta);
}

// The editor gets the file's path quoted for the shell, whatever characters
// the spool and folder settings hold.
TEST_F(ReaderFolders, EditSubAndEditSigRunTheEditorOnTheirFilesQuoted) {
  std::string odd = "s p'$`x\"";
  drive.WriteConfig("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\" + odd +
                    "\r\nspool=c:\\sp\r\n"
                    "editor=sed -i s/old/new/\r\nresume=0\r\n");
  MakeDir(drive.Path(odd));
  WriteFile(Spool("incoming.jn"), "old group\r\n");
  WriteFile(drive.Path(odd + "/mail.sig"), "old mail\r\n");
  WriteFile(drive.Path(odd + "/news.sig"), "old news\r\n");
  WriteFile(Spool("outgoing.m01"), "To: bob@x\r\nSubject: Hi\r\n\r\nText.\r\n");  // so that the replies area opens
  // F7 in the news group list; then the replies area's F7 with Mail (Enter).
  std::vector<std::string> boxes = Tvk("F7 Esc F3 F7 Enter Esc Q");
  EXPECT_EQ(boxes, std::vector<std::string>{"Editor"});
  EXPECT_EQ(ReadFile(Spool("incoming.jn")), "new group\r\n");
  EXPECT_EQ(ReadFile(drive.Path(odd + "/mail.sig")), "new mail\r\n");
  EXPECT_EQ(ReadFile(drive.Path(odd + "/news.sig")), "old news\r\n");
}

TEST_F(ReaderFolders, SavingAThreadFilesItsLiveArticlesFromTheSelectedOneOn) {
  texts = {News("p@x", "Topic"), News("q@x", "Re: Topic"), News("r@x", "Re: Topic"), News("s@x", "Re: Topic"),
           News("t@x", "Else")};
  subjects = {"Topic", "Re: Topic", "Re: Topic", "Re: Topic", "Else"};
  MakeSpool("move=0\r\nthread=1\r\n");
  // The thread line of Topic: Re: Topic (the second) deleted by hand in the index first.
  SpoolIndex index = ReadIndex(before.at("incoming.tvg"), before.at("incoming.tva"));
  index.records[1].flags = DELETED;
  WriteFile(Spool("incoming.tva"), WriteRecords(index.records));
  before = SpoolFiles();
  Tvk(std::string(kOpenAltA) + "s " + kClearAltA + "\"T\" Enter Enter Esc Esc Q");
  ExpectFolder("t", FiledArticles({0, 2, 3}));
}

// A thread of three filed with a write failing at each point (once, and
// from there on as on a full disk), with move 0 and 1: after the save and a
// reload every article is in the folder or still in the spool, never in
// neither, and only an article the folder holds is marked filed.
TEST_F(ReaderFolders, AFailedThreadFilingLeavesEveryArticleWhereItsMarkSays) {
  texts = {News("p@x", "Topic"), News("q@x", "Re: Topic"), News("r@x", "Re: Topic"), News("t@x", "Else")};
  subjects = {"Topic", "Re: Topic", "Re: Topic", "Else"};
  const std::string keys = std::string(kOpenAltA) + "s " + kClearAltA + "\"T\" Enter Enter Esc Esc Q Esc Esc Q";
  for (int move : {0, 1}) {
    MakeSpool("move=" + std::to_string(move) + "\r\nthread=1\r\n");
    Files spool = before;
    std::string report = drive.Path("counts");
    Tvk(keys, {{"TVK_FAULT_REPORT", report}});
    std::string counts = ReadFile(report);
    int writes = std::stoi(counts.substr(counts.find("write ") + 6));
    for (int k = 1; k <= writes; k++)
      for (const char* onward : {"", "+"}) {
        std::string fault = "write:" + std::to_string(k) + onward;
        SCOPED_TRACE("move=" + std::to_string(move) + " " + fault);
        for (const std::string& name : ListDir(drive.Path("fo"))) std::remove(drive.Path("fo/" + name).c_str());
        for (const char* name : kSpoolNames) std::remove(Spool(name).c_str());
        for (const auto& [name, text] : spool) WriteFile(Spool(name), text);
        WriteFile(drive.Path("keys.txt"), keys + "\n");
        RunProgram("tvk", {}, drive,
                   {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_FAIL", fault}});
        std::remove(Spool("tvk.lck").c_str());
        Tvk("Q");  // the reload
        Files now = SpoolFiles();
        SpoolIndex left = ReadIndex(now["incoming.tvg"], now["incoming.tva"]);
        SpoolIndex folder = ReadIndex(Folder("folders.tvg"), Folder("t.tva"));
        std::string folderText = Folder("t.nws");
        for (size_t a = 0; a < 3; a++) {
          int inFolder = 0, inSpool = 0, markedFiled = 0;
          for (const ::Record& r : folder.records)
            inFolder += folderText.compare(size_t(r.offset), size_t(r.length), texts[a]) == 0 &&
                        size_t(r.length) == texts[a].size();
          for (const ::Record& r : left.records)
            if (!(r.flags & DELETED) &&
                now["incoming.nws"].compare(size_t(r.offset), size_t(r.length), texts[a]) == 0 &&
                size_t(r.length) == texts[a].size()) {
              inSpool++;
              markedFiled += (r.flags & FILED) != 0;
            }
          EXPECT_LE(inFolder, 1) << a;
          EXPECT_GE(inFolder + inSpool, 1) << "article " << a << " lost";
          EXPECT_LE(markedFiled, inFolder) << "article " << a << " marked filed but not in the folder";
        }
      }
  }
}

TEST_F(ReaderFolders, FilingAReplyTakesItsRecipientAndTheOwnMark) {
  std::string reply = "To: Bob <bob@x>\r\nSubject: Hi\r\n\r\nText.\r\n";
  WriteFile(Spool("outgoing.m01"), reply);
  Tvk("Esc F3 Enter s \"Sent\" Enter Enter Esc Esc Q");
  FolderFiles want;
  want.Add(reply, "Hi", "Bob", OWN);
  ExpectFolder("sent", want);
  EXPECT_EQ(ReadFile(Spool("outgoing.m01")), reply);
}

TEST_F(ReaderFolders, SavingFromTheViewerMarksTheArticleFiledAndMovesOn) {
  Tvk(std::string(kOpenAltA) + "Enter s " + kClearAltA + "\"V\" Enter Enter Esc Esc Q");
  ExpectFolder("v", FiledArticles({0}));
  std::vector<std::string> titles, marks;
  for (const Fields& e : events) {
    if (e[0] == "title" && e.size() >= 2) titles.push_back(e[1]);
    if (e[0] == "text" && e.size() >= 4 && (e[3] == "FD" || e[3] == "DL")) marks.push_back(e[3]);
  }
  EXPECT_NE(std::find(titles.begin(), titles.end(), "Re: Topic"), titles.end());  // moved on
  EXPECT_EQ(marks, std::vector<std::string>{"FD"});
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, {FILED | READ, READ, 0}, false));
}

// The folder list's replacement failed, then killed: the filing is taken
// back or left for the next filing to finish over, never counted twice.
TEST_F(ReaderFolders, AFolderListThatCannotBeReplacedLosesAndDoublesNothing) {
  WriteFile(drive.Path("fo/folders.tvg"), "00001\r\n00001 001 work Work\r\n");
  FolderFiles work;
  work.Add(News("z@y", "Old"), "Old", "z@y");
  WriteFile(drive.Path("fo/work.nws"), work.nws);
  WriteFile(drive.Path("fo/work.tva"), work.tva);
  const std::string keys = std::string(kOpenAltA) + "s " + kClearAltA + "\"Work\" Enter Esc Esc Q";
  // The first rename of the run is the folder list's.
  std::vector<std::string> boxes = Tvk(keys, {{"TVK_FAIL", "rename:1"}});
  EXPECT_EQ(boxes, (std::vector<std::string>{"Save Article", "Save Article"}));
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 001 work Work\r\n");
  ExpectFolder("work", work);
  EXPECT_EQ(SpoolFiles(), before);  // the article is not marked filed
  // Killed at that rename: the list is the old one; the next filing counts the article once.
  TvkKilled(keys, "rename:1");
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 001 work Work\r\n");
  Tvk(keys);
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00002 001 work Work\r\n");
  // The killed run's text stays unindexed before the new copy; its record was dropped.
  size_t offset = Folder("work.nws").size() - texts[0].size() - kSep.size();
  EXPECT_EQ(Folder("work.nws").substr(offset - kSep.size()), kSep + texts[0] + kSep);
  EXPECT_EQ(Folder("work.tva"), work.tva + Record("Topic", "p@x", texts[0].size(), 0, offset));
}

// A filing killed before the folder list was replaced leaves its text at the
// end of the folder's text file and its record past the listed count. The
// folder still loads, and the next compaction keeps every listed article and
// drops that tail instead of refusing the folder.
TEST_F(ReaderFolders, TextOfAKilledFilingIsDroppedWhenTheFolderIsCompacted) {
  WriteFile(drive.Path("fo/folders.tvg"), "00001\r\n00002 001 work Work\r\n");
  FolderFiles work;
  work.Add(News("z@y", "Old"), "Old", "z@y");
  work.Add(News("z@y", "Keep"), "Keep", "z@y");
  WriteFile(drive.Path("fo/work.nws"), work.nws);
  WriteFile(drive.Path("fo/work.tva"), work.tva);
  TvkKilled(std::string(kOpenAltA) + "s " + kClearAltA + "\"Work\" Enter Esc Esc Q", "rename:1");
  ASSERT_GT(Folder("work.nws").size(), work.nws.size());
  // In the folder area: Old deleted, the area saved.
  std::vector<std::string> boxes = Tvk("Esc F2 Enter d Esc Esc Q");
  EXPECT_EQ(boxes, std::vector<std::string>{});
  EXPECT_EQ(Folder("folders.tvg"), "00001\r\n00001 001 work Work\r\n");
  FolderFiles kept;
  kept.Add(News("z@y", "Keep"), "Keep", "z@y");
  ExpectFolder("work", kept);
  EXPECT_EQ(SpoolFiles(), before);  // the killed filing never marked its article
  // A record that points elsewhere still keeps the text as it is.
  std::string moved = kept.tva;
  moved.replace(moved.rfind(" 6\r\n"), 4, " 7\r\n");
  WriteFile(drive.Path("fo/work.tva"), moved);
  WriteFile(drive.Path("fo/work.nws"), kept.nws + kSep + texts[0] + kSep);
  boxes = Tvk("Esc F2 Enter d Esc Esc Q");
  EXPECT_EQ(boxes, std::vector<std::string>{"Folders"});
  EXPECT_EQ(Folder("work.nws"), kept.nws + kSep + texts[0] + kSep);
}

}  // namespace

namespace {

// A kill line reads alike in both programs: the comment and the blanks before
// it are no part of the text.
TEST_F(ReaderFolders, AKillLineWithACommentKillsInBothPrograms) {
  WriteFile(Spool("incoming.act"), "K=SElse   ; not wanted\r\n");
  Files plain = before;
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  SpoolIndex index = ReadIndex(ReadFile(Spool("incoming.tvg")), ReadFile(Spool("incoming.tva")));
  ASSERT_EQ(index.records.size(), 3u);
  EXPECT_EQ(index.records[2].flags, DELETED);                                 // Else
  for (const auto& [name, content] : plain) WriteFile(Spool(name), content);  // indexed without the rule
  Tvk("Q");
  EXPECT_EQ(SpoolFiles(), ExpectedSpool(plain, {0, 0, DELETED}, false));
}

}  // namespace
