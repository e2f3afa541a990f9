// A power cut during a save, simulated: the save runs with the kit's write
// log on, and the log is replayed to every record in turn with what was not
// yet flushed to the disk dropped. After every cut each file is its old or
// its new self (a rename shows what was flushed before it), and the next
// tvkix run finds every article the save keeps.
#include <sys/wait.h>
#include <unistd.h>

#include "kit/writelog.h"
#include "tests/faults/save_fixture.h"
#include "tests/faults/write_log.h"

namespace {

class PowerLoss : public SaveFixture {
 public:
  FileSet oldFiles, newFiles;
  std::map<std::string, std::string> before;  // host path -> bytes

  std::map<std::string, std::string> HostFiles() {
    std::map<std::string, std::string> files;
    for (const auto& [rel, text] : Snapshot()) files[drive.Path(rel)] = text;
    return files;
  }

  void PutHostFiles(const std::map<std::string, std::string>& files) {
    ClearDrive();
    for (const auto& [path, text] : files) WriteFile(path, text);
  }

  // Replays the log to every cut. Returns the number of cuts tried.
  size_t CheckEveryCut(const std::vector<LogRecord>& log, const Texts& kept) {
    for (size_t count = 0; count <= log.size(); count++) {
      SCOPED_TRACE("power cut after record " + std::to_string(count));
      PutHostFiles(PowerCut(before, log, count));
      FileSet now = Snapshot();
      bool allOld = true, allNew = true;
      for (const auto& [rel, text] : now) {
        if (IsTemporary(rel)) continue;  // the next run's to clear
        bool isOld = oldFiles.count(rel) && oldFiles[rel] == text, isNew = newFiles.count(rel) && newFiles[rel] == text;
        allOld = allOld && isOld;
        allNew = allNew && isNew;
        EXPECT_TRUE(isOld || isNew) << rel << " is neither old nor new";
      }
      if (!allOld && !allNew) {
        EXPECT_TRUE(SpoolArticlesKept(kept)) << "an article is lost";
      }
      if (HasFailure()) return count;
    }
    return log.size() + 1;
  }
};

TEST_F(PowerLoss, TheReadersSaveShowsOnlyWhatWasFlushed) {
  WriteSpool(BuildSpool(SampleGroups()));
  oldFiles = Snapshot();
  before = HostFiles();
  std::string log = drive.Path("writelog");
  pid_t pid = fork();
  if (pid == 0) {
    ResetStore();
    Store.area = AreaNews;
    if (LoadArea(false) != 0) _exit(10);
    MarkAsIn(MarkedSample());
    setenv("TVK_WRITELOG", log.c_str(), 1);
    WriteLogReset();
    SaveStore();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  newFiles = Snapshot();
  for (const auto& [name, text] : Expected(BuildSpool(KeptGroups(MarkedSample()))))
    EXPECT_EQ(newFiles["spool/" + name], text);
  std::vector<LogRecord> records = ReadWriteLog(log);
  ASSERT_GT(records.size(), 20u);
  EXPECT_EQ(CheckEveryCut(records, KeptTexts(MarkedSample())), records.size() + 1);
}

TEST_F(PowerLoss, CompressionShowsOnlyWhatWasFlushed) {
  std::string mail =
      "From a@x Mon Mar  3 10:00:00 2003\r\nFrom: a@x\r\nSubject: One\r\n\r\nText.\r\n"
      "From b@x Mon Mar  3 10:00:00 2003\r\nFrom: b@x\r\nSubject: buy now\r\n\r\nText.\r\n";
  std::string news = "Path: x!y\r\nFrom: c@x\r\nNewsgroups: a.b\r\nSubject: Three\r\n\r\nText.\r\n";
  WriteFile(spool + "/incoming.mai", mail);
  WriteFile(spool + "/incoming.nws", news);
  WriteFile(spool + "/incoming.act", "K=Sbuy\r\n");
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  Texts kept = IndexedTexts(spool, "incoming.tvg", false);
  ASSERT_EQ(kept.size(), 2u);
  oldFiles = Snapshot();
  before = HostFiles();
  std::string log = drive.Path("writelog");
  RunResult run = RunProgram("tvkix", {"-c"}, drive, {{"TVK_WRITELOG", log}});
  ASSERT_EQ(run.status, 0) << run.err;
  newFiles = Snapshot();
  std::vector<LogRecord> records = ReadWriteLog(log);
  ASSERT_GT(records.size(), 20u);
  EXPECT_EQ(CheckEveryCut(records, kept), records.size() + 1);
}

// The replay itself: bytes written but never flushed are gone after a cut,
// flushed ones stay, and a rename carries what was flushed before it.
TEST_F(PowerLoss, TheReplayKeepsOnlyFlushedBytes) {
  std::string log = drive.Path("writelog");
  setenv("TVK_WRITELOG", log.c_str(), 1);
  WriteLogReset();
  DosFile* f = DosOpen("c:\\a.tmp", "wb");
  ASSERT_NE(f, nullptr);
  DosPuts("flushed", f);
  DosCommit(f);
  DosPuts(" and lost", f);
  DosClose(f);
  DosRename("c:\\a.tmp", "c:\\a");
  unsetenv("TVK_WRITELOG");
  WriteLogReset();
  std::vector<LogRecord> records = ReadWriteLog(log);
  std::map<std::string, std::string> old = {{drive.Path("a"), "old"}};
  EXPECT_EQ(PowerCut(old, records, 0), old);
  EXPECT_EQ(PowerCut(old, records, records.size()), (std::map<std::string, std::string>{{drive.Path("a"), "flushed"}}));
  EXPECT_EQ(ReadFile(drive.Path("a")), "flushed and lost");
}

}  // namespace
