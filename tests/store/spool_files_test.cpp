// The spool-file primitives both programs share: incoming.idx entries, the
// copy of an article between separator lines, and replacement of files alone
// or as a set committed through a journal.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kit/fault.h"
#include "store/newsindex.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"
#include "tests/support/e2e.h"

namespace {

// Exercises the spool-file primitives in a temporary directory that serves as drive C:, so a DOS
// path such as c:\a.txt and the host path from drive.Path name the same file. Tests prepare and
// check files from the host side and call the primitives in between. A failure is injected by
// setting TVK_FAIL to an operation and a count and then calling FaultReset, in that order. A
// replacement is begun, written and finished before it is either committed alone or added to a set
// for CommitSet.
class SpoolFiles : public ::testing::Test {
 protected:
  TempDrive drive;
  void SetUp() override {
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    // A fault setting inherited from the environment would otherwise fail operations in tests that
    // expect success.
    unsetenv("TVK_FAIL");
    FaultReset();
  }
  void TearDown() override {
    unsetenv("TVK_FAIL");
    FaultReset();
  }
  // Writes content unchanged from the host side, then collects entries through the DOS layer until
  // the reader returns 0, so a test can feed it lines that WriteNewsIndexEntry would not produce.
  std::vector<NewsIndexEntry> ReadAll(const std::string& content) {
    WriteFile(drive.Path("incoming.idx"), content);
    DosFile* in = DosOpen("c:\\incoming.idx", "rb");
    std::vector<NewsIndexEntry> entries;
    NewsIndexEntry entry;
    while (ReadNewsIndexEntry(in, &entry)) entries.push_back(entry);
    DosClose(in);
    return entries;
  }
};

TEST_F(SpoolFiles, NewsIndexEntriesReadBackAsWritten) {
  // The 11 characters of letter, offset and blanks plus 240 make 251, just within the 255 the
  // reader takes from one line. The offset 123456789 likewise tests nine digits in a field padded
  // to eight.
  std::string longName(240, 'g');
  std::vector<std::pair<int64_t, std::string>> groups = {{6, "alt.a"}, {123456789, "My Group"}, {7, longName}};
  DosFile* out = DosOpen("c:\\incoming.idx", "wb");
  for (const auto& [offset, name] : groups) ASSERT_EQ(WriteNewsIndexEntry(out, offset, name.c_str()), 0);
  ASSERT_EQ(DosClose(out), 0);
  EXPECT_EQ(ReadFile(drive.Path("incoming.idx")).substr(0, 18), "N 00000006 alt.a\r\n");
  DosFile* in = DosOpen("c:\\incoming.idx", "rb");
  NewsIndexEntry entry;
  for (const auto& [offset, name] : groups) {
    ASSERT_EQ(ReadNewsIndexEntry(in, &entry), 1);
    EXPECT_EQ(entry.letter, 'N');
    EXPECT_EQ(entry.offset, offset);
    EXPECT_EQ(std::string(entry.name), name);
  }
  EXPECT_EQ(ReadNewsIndexEntry(in, &entry), 0);
  DosClose(in);
}

TEST_F(SpoolFiles, NewsIndexLinesEndAtCrOrLfAndShortLinesEndTheIndex) {
  // The letter is handed back as found: an X line is an entry like the others, and telling it from
  // N is left to the caller.
  std::vector<NewsIndexEntry> cr = ReadAll("N 00000006 one\rN 00000100 two\rX 00000200 three\r");
  ASSERT_EQ(cr.size(), 3u);
  EXPECT_STREQ(cr[1].name, "two");
  EXPECT_EQ(cr[2].letter, 'X');
  EXPECT_EQ(cr[2].offset, 200);
  // A line of 11 characters with its line end stops the reading.
  std::vector<NewsIndexEntry> cut = ReadAll("N 00000006 one\nN 0000001\r\nN 00000100 two\r\n");
  // The line for "two" is well formed but lies behind the short one, so it is not reached.
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_STREQ(cut[0].name, "one");
  // Past 255 characters the rest of a line is skipped, not read as an entry.
  std::vector<NewsIndexEntry> overlong = ReadAll("N 00000006 " + std::string(300, 'x') + "\r\nN 00000100 two\r\n");
  ASSERT_EQ(overlong.size(), 2u);
  // 255 characters less the 11 before the name leave 244 of the 300.
  EXPECT_EQ(std::string(overlong[0].name), std::string(244, 'x'));
  EXPECT_STREQ(overlong[1].name, "two");
  std::vector<NewsIndexEntry> negative = ReadAll("N -0000001 neg\r\n");
  ASSERT_EQ(negative.size(), 1u);
  // A negative offset does not end the index; the entry comes back with the largest offset instead
  // of -1.
  EXPECT_EQ(negative[0].offset, INT64_MAX);
}

// Result 0 means copied, 1 means the text was refused because its separators could not be told
// apart on reading back, and -1 means the copy failed.
TEST_F(SpoolFiles, SeparatedCopyRefusesTextsThatWouldNotReadBack) {
  struct Case {
    std::string text;
    int result;
  } cases[] = {
      {"Subject: a\r\n\r\nbody\r\n", 0},
      {"Subject: a\r\n\x01\x01\x01 three only\r\n", 0},
      {"\x01\x01\x01\x01 in the first line\r\nbody\r\n", 1},  // begins with 0x01
      {"Subject: a\r\n\x01\x01\x01\x01\r\nmore\r\n", 1},      // a separator inside
      {"Subject: a\r\nends in\x01", 1},                       // joins the closing separator
      {"Subject: a\rCR only\r", 1},                           // no LF at all
      {"x\x01\x01\x01\x01 first line\nrest", 0},              // a run before the first LF is read as text
  };
  for (const Case& c : cases) {
    WriteFile(drive.Path("in"), c.text);
    DosFile* in = DosOpen("c:\\in", "rb");
    DosFile* out = DosOpen("c:\\out", "wb");
    EXPECT_EQ(CopySeparated(in, out, static_cast<int64_t>(c.text.size())), c.result) << c.text;
    DosClose(in);
    DosClose(out);
    // Built with an explicit length, so the comparison does not depend on a terminating NUL after
    // the separator bytes.
    std::string sep(reinterpret_cast<const char*>(kSeparator), SEPARATOR_LENGTH);
    // What a refused copy leaves in the output is not specified here; only accepted texts are
    // compared.
    if (c.result == 0) {
      EXPECT_EQ(ReadFile(drive.Path("out")), sep + c.text + sep);
    }
  }
  WriteFile(drive.Path("in"), "short\n");
  DosFile* in = DosOpen("c:\\in", "rb");
  DosFile* out = DosOpen("c:\\out", "wb");
  // The file holds 6 bytes where 100 are asked for. Running out of input is a failure, distinct
  // from the 1 of a refused text.
  EXPECT_EQ(CopySeparated(in, out, 100), -1);
  DosClose(in);
  DosClose(out);
}

// The new extension is x, the owner's tag and a letter from the old extension that keeps
// neighbours apart: tva gives a and tvg gives g, though both begin with t. Without an extension
// that letter is x, and the dot in the directory s.d is not mistaken for one.
TEST_F(SpoolFiles, TemporaryNamesCarryTheOwnersTag) {
  char temp[REPLACE_PATH_SIZE];
  const char* cases[][3] = {{"c:\\s\\incoming.nws", "x", "c:\\s\\incoming.xxn"},
                            {"c:\\s\\incoming.tva", "r", "c:\\s\\incoming.xra"},
                            {"c:\\f\\folders.tvg", "r", "c:\\f\\folders.xrg"},
                            {"c:\\s\\incoming.mai", "x", "c:\\s\\incoming.xxm"},
                            {"c:\\s.d\\noext", "r", "c:\\s.d\\noext.xrx"}};
  for (const auto& c : cases) {
    ASSERT_EQ(ReplacementTempName(c[0], c[1][0], temp, sizeof temp), 0);
    EXPECT_STREQ(temp, c[2]);
  }
}

TEST_F(SpoolFiles, AFailedStepLeavesTheTargetAndNoTemporary) {
  for (const char* fault : {"write:1", "close:1", "rename:1"}) {
    SCOPED_TRACE(fault);
    WriteFile(drive.Path("a.tva"), "old");
    setenv("TVK_FAIL", fault, 1);
    FaultReset();
    ReplacementFile file = {};
    ASSERT_EQ(BeginReplacement(&file, "c:\\a.tva", "c:\\a.xra"), 0);
    // The result is ignored on purpose of the check below: whichever step meets the fault,
    // finishing or committing has to report it.
    DosPuts("new", file.file);
    int r = FinishReplacement(&file);
    // Commit runs only after a successful finish, so the rename fault is met here and a failed
    // write or close must not get as far as replacing the target.
    if (r == 0) r = CommitReplacement(&file);
    EXPECT_EQ(r, -1);
    EXPECT_EQ(ReadFile(drive.Path("a.tva")), "old");
    EXPECT_FALSE(FileExists(drive.Path("a.xra")));
    unsetenv("TVK_FAIL");
    FaultReset();
  }
}

// A link planted at a temporary name (to a file outside the directory, or
// to nothing) is dropped: the new content goes into a file of the save's
// own, which takes the target's name, and the link's target is untouched.
TEST_F(SpoolFiles, AReplacementNeverWritesThroughALinkAtItsTemporaryName) {
  MakeDir(drive.Path("s"));
  for (const char* to : {"victim", "nowhere"}) {
    SCOPED_TRACE(to);
    WriteFile(drive.Path("victim"), "not ours");
    WriteFile(drive.Path("s/a.tva"), "old");
    // Removes the link itself and not what it points to; symlink fails when the name is already
    // taken.
    std::remove(drive.Path("s/a.xra").c_str());
    ASSERT_EQ(symlink(drive.Path(to).c_str(), drive.Path("s/a.xra").c_str()), 0);
    ReplacementFile file = {};
    ASSERT_EQ(BeginReplacement(&file, "c:\\s\\a.tva", "c:\\s\\a.xra"), 0);
    DosPuts("new", file.file);
    ASSERT_EQ(FinishReplacement(&file), 0);
    ASSERT_EQ(CommitReplacement(&file), 0);
    EXPECT_EQ(ReadFile(drive.Path("s/a.tva")), "new");
    // Had the link been renamed along with the content, the target would now be a link; is_symlink
    // looks at the name without following it.
    EXPECT_FALSE(std::filesystem::is_symlink(drive.Path("s/a.tva")));
    EXPECT_EQ(ReadFile(drive.Path("victim")), "not ours");
    EXPECT_FALSE(FileExists(drive.Path("nowhere")));
  }
  // The exclusive open itself refuses a name that exists.
  WriteFile(drive.Path("s/taken"), "x");
  EXPECT_EQ(DosOpen("c:\\s\\taken", "wbx"), nullptr);
  symlink(drive.Path("nowhere").c_str(), drive.Path("s/dangling").c_str());
  // A dangling link looks absent to stat, yet its name is taken. Opening it without exclusive
  // creation would create the file it points to.
  EXPECT_EQ(DosOpen("c:\\s\\dangling", "wbx"), nullptr);
  EXPECT_FALSE(FileExists(drive.Path("nowhere")));
}

TEST_F(SpoolFiles, ShorteningCutsTheFileOrReplacesItByItsStart) {
  std::string old(40000, 'k');  // more than one chunk of the copy
  old += "appended";
  std::string kept = old.substr(0, 40000);
  // Faults are joined by commas and counted per operation. In "truncate:1,write:2" the direct cut
  // fails, which forces the copy, and then the copy's second write fails; there is a second write
  // only because the kept part exceeds one chunk.
  struct Case {
    const char* fault;
    const char* planted;  // a file ("stale") or a link ("link") a stop or someone left at the temporary name
    int result;
    bool shortened;
  } cases[] = {
      {"", nullptr, 0, true},
      {"truncate:1", nullptr, 0, true},  // through the temporary file
      {"truncate:1", "stale", 0, true},  // one left by a stop is replaced
      {"truncate:1", "link", 0, true},   // a link is dropped, never written through
      {"truncate:1,remove:1", "stale", -1, false},
      {"truncate:1,write:2", nullptr, -1, false},
      {"truncate:1,read:1", nullptr, -1, false},
      {"truncate:1,open:1", nullptr, -1, false},
      {"truncate:1,close:2", nullptr, -1, false},  // the temporary file's
      {"truncate:1,rename:1", nullptr, -1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " " + (c.planted ? c.planted : ""));
    WriteFile(drive.Path("a.txt"), old);
    WriteFile(drive.Path("victim"), "not ours");
    // Clears the name before planting, since symlink cannot take over an existing one.
    std::remove(drive.Path("a.tx~").c_str());
    bool link = c.planted && std::string(c.planted) == "link";
    if (link)
      symlink(drive.Path("victim").c_str(), drive.Path("a.tx~").c_str());
    else if (c.planted)
      WriteFile(drive.Path("a.tx~"), c.planted);
    setenv("TVK_FAIL", c.fault, 1);
    FaultReset();
    EXPECT_EQ(ShortenFile("c:\\a.txt", 40000, "c:\\a.tx~"), c.result);
    unsetenv("TVK_FAIL");
    FaultReset();
    // Compared as a bool, so that a mismatch does not print two texts of 40000 bytes.
    EXPECT_TRUE(ReadFile(drive.Path("a.txt")) == (c.shortened ? kept : old));
    EXPECT_EQ(ReadFile(drive.Path("victim")), "not ours");
    // A planted file outlives the call only when it could not be removed, as with
    // "truncate:1,remove:1". After success the temporary has become a.txt, and after other
    // failures ShortenFile has removed its own.
    bool plantedKept = c.planted && c.result != 0;
    // symlink_status does not follow links, so a link left at the name counts as present even if
    // its target is gone.
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(drive.Path("a.tx~"))), plantedKept);
    std::remove(drive.Path("a.tx~").c_str());
  }
}

TEST_F(SpoolFiles, ACrashWhileShorteningByReplacementLeavesTheFileAndTheNamedTemporary) {
  WriteFile(drive.Path("a.txt"), "keep|cut");
  // Output still buffered at the fork would exist in both processes and could be written twice.
  fflush(nullptr);
  // The crash has to kill a process, so it happens in a child and the test looks at the files it
  // left behind.
  pid_t child = fork();
  if (child == 0) {
    setenv("TVK_FAIL", "truncate:1", 1);
    setenv("TVK_CRASH", "rename:1", 1);
    FaultReset();
    ShortenFile("c:\\a.txt", 4, "c:\\a.tx~");
    // Reached only if no crash came, which then fails the WIFSIGNALED check. _exit also keeps the
    // child from running the fixture's cleanup, which would delete the drive under the parent.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(ReadFile(drive.Path("a.txt")), "keep|cut");
  // The copy was complete before the rename, so the temporary holds all 4 kept bytes while a.txt
  // is still whole.
  EXPECT_EQ(ReadFile(drive.Path("a.tx~")), "keep");
}

// Builds a set of two replacements and one removal in C:\.
void StageSet(const TempDrive& drive, ReplacementSet* set, ReplacementFile* a, ReplacementFile* b) {
  WriteFile(drive.Path("x.nws"), "old news");
  WriteFile(drive.Path("x.idx"), "old idx");
  WriteFile(drive.Path("x.tva"), "old tva");
  *set = ReplacementSet{};
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_EQ(BeginReplacement(a, "c:\\x.nws", "c:\\x.xrn"), 0);
  DosPuts("new news", a->file);
  ASSERT_EQ(FinishReplacement(a), 0);
  ASSERT_EQ(BeginReplacement(b, "c:\\x.tva", "c:\\x.xra"), 0);
  DosPuts("new tva", b->file);
  ASSERT_EQ(FinishReplacement(b), 0);
  // The order of adding matters to callers that pick a step by its count: after the journal's own
  // rename, x.nws is rename 2 and x.tva is rename 3.
  SetAddReplacement(set, a);
  SetAddRemoval(set, "c:\\x.idx");
  SetAddReplacement(set, b);
}

TEST_F(SpoolFiles, ASetStoppedAtAnyRenameIsFinishedByTheNextRun) {
  for (const char* fault : {"rename:2", "rename:3", "remove:1", "remove:2", "open:2"}) {
    SCOPED_TRACE(fault);
    ReplacementSet set;
    ReplacementFile a, b;
    StageSet(drive, &set, &a, &b);
    setenv("TVK_FAIL", fault, 1);
    FaultReset();
    char failed[REPLACE_PATH_SIZE];
    // -2 means the journal is in place but the set is not complete, so the change must be carried
    // forward and not undone; -1 means nothing was changed.
    EXPECT_EQ(CommitSet(&set, "c:\\x.xrj", failed, sizeof failed), -2);
    unsetenv("TVK_FAIL");
    FaultReset();
    ASSERT_TRUE(FileExists(drive.Path("x.xrj")));
    // Steps already done must not count as errors: with "rename:3", x.xrn has gone to x.nws before
    // this call, and only the rest remains to do.
    EXPECT_EQ(FinishPendingSet("c:\\x.xrj", failed, sizeof failed), 0);
    EXPECT_EQ(ReadFile(drive.Path("x.nws")), "new news");
    EXPECT_EQ(ReadFile(drive.Path("x.tva")), "new tva");
    EXPECT_FALSE(FileExists(drive.Path("x.idx")));
    // The full listing also proves that the journal and the temporaries are gone; _dat comes from
    // TempDrive.
    EXPECT_EQ(ListDir(drive.root), (std::vector<std::string>{"_dat", "x.nws", "x.tva"}));
  }
}

TEST_F(SpoolFiles, ASetWhoseJournalFailsChangesNothing) {
  ReplacementSet set;
  ReplacementFile a, b;
  StageSet(drive, &set, &a, &b);
  setenv("TVK_FAIL", "rename:1", 1);  // the journal's own rename
  FaultReset();
  char failed[REPLACE_PATH_SIZE];
  EXPECT_EQ(CommitSet(&set, "c:\\x.xrj", failed, sizeof failed), -1);
  EXPECT_EQ(ReadFile(drive.Path("x.nws")), "old news");
  EXPECT_EQ(ReadFile(drive.Path("x.idx")), "old idx");
  // The staged x.xrn and x.xra are dropped along with the failed journal. TVK_FAIL is still set
  // here and is cleared by TearDown.
  EXPECT_EQ(ListDir(drive.root), (std::vector<std::string>{"_dat", "x.idx", "x.nws", "x.tva"}));
}

TEST_F(SpoolFiles, AJournalNamingOtherDirectoriesIsIgnored) {
  WriteFile(drive.Path("victim"), "keep");
  MakeDir(drive.Path("d"));
  WriteFile(drive.Path("d/x.xrn"), "t");
  // R renames a temporary to its target and D deletes a file. Followed from c:\d, both lines would
  // reach c:\victim.
  WriteFile(drive.Path("d/x.xrj"), "R x.xrn ..\\victim\r\nD ..\\victim\r\n");
  char failed[REPLACE_PATH_SIZE];
  // An ignored journal counts as finished: the result is 0 and the journal is removed, so it is
  // not met again on the next run.
  EXPECT_EQ(FinishPendingSet("c:\\d\\x.xrj", failed, sizeof failed), 0);
  EXPECT_EQ(ReadFile(drive.Path("victim")), "keep");
  EXPECT_FALSE(FileExists(drive.Path("d/x.xrj")));
  // The temporary x.xrn is left over once its journal is ignored; the pattern *.xr? sweeps it up.
  RemoveStaleTemporaries("c:\\d\\*.xr?");
  EXPECT_TRUE(ListDir(drive.Path("d")).empty());
}

}  // namespace

namespace {

TEST_F(SpoolFiles, ANewSetFinishesTheOnePendingAtItsJournalFirst) {
  ReplacementSet set;
  ReplacementFile a, b;
  StageSet(drive, &set, &a, &b);
  setenv("TVK_FAIL", "rename:3", 1);  // x.tva stays staged
  FaultReset();
  char failed[REPLACE_PATH_SIZE];
  ASSERT_EQ(CommitSet(&set, "c:\\x.xrj", failed, sizeof failed), -2);
  unsetenv("TVK_FAIL");
  FaultReset();
  ReplacementFile c = {};
  ASSERT_EQ(BeginReplacement(&c, "c:\\y.nws", "c:\\y.xrn"), 0);
  DosPuts("y", c.file);
  ASSERT_EQ(FinishReplacement(&c), 0);
  ReplacementSet next = {};
  SetAddReplacement(&next, &c);
  // Both sets use the same journal name. Writing the new journal over the pending one would lose
  // the only record that x.xra still has to become x.tva.
  EXPECT_EQ(CommitSet(&next, "c:\\x.xrj", failed, sizeof failed), 0);
  EXPECT_EQ(ReadFile(drive.Path("x.tva")), "new tva");
  EXPECT_EQ(ReadFile(drive.Path("y.nws")), "y");
  EXPECT_FALSE(FileExists(drive.Path("x.xrj")));
}

}  // namespace
