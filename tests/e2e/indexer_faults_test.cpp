// tvkix under failure: every open, read, write, close, rename and remove of a
// run made to fail or crash in turn, a full disk, files that grow while they
// are indexed, oversized groups and spool files that are not mail at all.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

using FileSet = std::map<std::string, std::string>;  // name -> content; "\0absent" when missing

const char kAbsent[] =
    "\x01"
    "absent";
const std::vector<std::string> kSetNames = {"incoming.mai", "incoming.nws", "incoming.idx", "incoming.tva",
                                            "incoming.tvg"};

FileSet Snapshot(const SpoolDrive& spool) {
  FileSet set;
  for (const auto& name : kSetNames) set[name] = spool.Has(name) ? spool.Get(name) : kAbsent;
  return set;
}

void Restore(const SpoolDrive& spool, const FileSet& set) {
  for (const auto& [name, content] : set) {
    std::remove(spool.Path(name).c_str());
    if (content != kAbsent) spool.Put(name, content);
  }
  for (const auto& name : ListDir(spool.Path(""))) {
    if (name.rfind("incoming.xx", 0) == 0 || name == "incoming.unx") std::remove(spool.Path(name).c_str());
  }
}

// One fault scenario: a spool, the arguments of the run, and the states a
// run may leave: the original set, the scan's result, the finished result.
struct Scenario {
  FileSet original;
  std::vector<std::string> args;
  std::string act;
  FileSet scanned, finished;
  std::vector<FileSet> unruled;           // finished with only the first k lines of the action file
  std::vector<std::string> liveSubjects;  // unkilled articles a fresh index lists
};

Scenario MakeScenario(const FileSet& original, const std::vector<std::string>& args, const std::string& act) {
  Scenario s{original, args, act, {}, {}, {}, {}};
  SpoolDrive spool;
  spool.Put("incoming.act", act);
  Restore(spool, original);
  EXPECT_EQ(spool.Run().status, 0);
  s.scanned = Snapshot(spool);
  for (const auto& a : ReadIndex(spool))
    if (!(a.flags & 2)) s.liveSubjects.push_back(a.subject);
  Restore(spool, original);
  EXPECT_EQ(spool.Run(args).status, 0);
  s.finished = Snapshot(spool);
  std::vector<size_t> cuts = {0};
  for (size_t at = act.find('\n'); at + 1 < act.size(); at = act.find('\n', at + 1)) cuts.push_back(at + 1);
  for (size_t cut : cuts) {
    spool.Put("incoming.act", act.substr(0, cut));
    Restore(spool, original);
    EXPECT_EQ(spool.Run(args).status, 0);
    s.unruled.push_back(Snapshot(spool));
  }
  return s;
}

// After any run, faulted or not, each file is wholly one of its states, and a
// plain run on what is left indexes the same live articles.
void ExpectRecoverable(const SpoolDrive& spool, const Scenario& s, const std::string& what) {
  FileSet now = Snapshot(spool);
  for (const auto& name : kSetNames) {
    const std::string& c = now[name];
    EXPECT_TRUE(c == s.original.at(name) || c == s.scanned.at(name) || c == s.finished.at(name))
        << what << ": " << name << " is in no known state";
  }
  RunResult again = spool.Run();
  ASSERT_EQ(again.status, 0) << what << "\n" << again.err;
  EXPECT_TRUE(spool.Leftovers().empty()) << what;
  std::vector<std::string> live;
  for (const auto& a : ReadIndex(spool))
    if (!(a.flags & 2)) live.push_back(a.subject);
  EXPECT_EQ(live, s.liveSubjects) << what;
  ExpectRecordsInsideFiles(spool);
}

// A failed run reports it, keeps the originals and leaves no temporary file,
// unless it stopped in the middle of its commit: then the journal stays and
// the next run finishes the commit.
// A run that succeeds leaves the finished set. The action file is optional:
// when it cannot be opened or read, the run goes on with the rules read so far.
// A failed run keeps the data files as they were (or as converted).
void ExpectCleanFailure(const SpoolDrive& spool, const Scenario& s, const RunResult& r, const std::string& what) {
  // A commit that failed part way leaves its journal for the next run.
  if (r.status != 0 && spool.Has("incoming.xxj")) {
    EXPECT_NE(r.err.find("the next run of tvkix finishes the change"), std::string::npos) << what << "\n" << r.err;
    return;
  }
  EXPECT_TRUE(spool.Leftovers().empty()) << what;
  FileSet now = Snapshot(spool);
  for (const auto& set : s.unruled)
    if (r.status == 0 && now == set) return;
  if (r.status == 0) {
    for (const auto& name : kSetNames) EXPECT_EQ(now[name], s.finished.at(name)) << what << ": " << name;
    return;
  }
  bool reported = r.err.find("Exit code=") != std::string::npos || r.err.find("Usage: tvkix") != std::string::npos ||
                  r.err.find("Fatal error: MemFail: Out of memory !") != std::string::npos;
  EXPECT_TRUE(reported) << what << "\n" << r.err;
  if (r.err.find("Some spool files were replaced") != std::string::npos) return;
  for (const char* name : {"incoming.mai", "incoming.nws", "incoming.idx"})
    EXPECT_TRUE(now[name] == s.original.at(name) || now[name] == s.scanned.at(name)) << what << ": " << name;
}

void RunFaultLoops(const Scenario& s) {
  SpoolDrive spool;
  spool.Put("incoming.act", s.act);
  for (const char* service : {"open", "read", "write", "close", "rename", "remove", "alloc"}) {
    for (int n = 1;; n++) {
      std::string what = std::string(service) + ":" + std::to_string(n);
      Restore(spool, s.original);
      RunResult crash = spool.Run(s.args, {{"TVK_CRASH", what}});
      bool crashed = crash.status == 128 + SIGKILL;
      if (crashed) ExpectRecoverable(spool, s, "crash " + what);
      Restore(spool, s.original);
      RunResult fail = spool.Run(s.args, {{"TVK_FAIL", what}});
      ExpectCleanFailure(spool, s, fail, "fail " + what);
      if (fail.status != 0) ExpectRecoverable(spool, s, "fail " + what);
      if (!crashed || n > 400) break;  // every call of the service has been tried
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(IndexerFaults, CompressionLosesNothingWhateverFails) {
  std::string mail = Mail("bob@x", "Hello") + Mail("spam@x", "buy now") + Mail("list@l", "Digest");
  std::string news = News("a@x", "Alpha") + News("b@x", "buy this") + News("c@x", "Gamma");
  FileSet original = {{"incoming.mai", mail},
                      {"incoming.nws", news},
                      {"incoming.idx", kAbsent},
                      {"incoming.tva", "stale\r\n"},
                      {"incoming.tvg", "00000\r\n"}};
  RunFaultLoops(MakeScenario(original, {"-c"}, "K=Sbuy\r\nM05Lists=Flist\r\n"));
}

TEST(IndexerFaults, SeparatorNewsCompressionLosesNothingWhateverFails) {
  std::string a = News("a@x", "Alpha"), b = News("b@x", "buy this"), c = News("c@x", "Gamma");
  char idx[80];
  snprintf(idx, sizeof idx, "N 00000006 one\r\nN %08zu two\r\n", 6 + a.size() + 12 + b.size() + 12);
  FileSet original = {{"incoming.mai", Separated({Mail("bob@x", "Hello")})},
                      {"incoming.nws", Separated({a, b, c})},
                      {"incoming.idx", idx},
                      {"incoming.tva", kAbsent},
                      {"incoming.tvg", kAbsent}};
  RunFaultLoops(MakeScenario(original, {"-c"}, "K=Sbuy\r\n"));
}

TEST(IndexerFaults, ConversionAndIndexWritingLoseNothingWhateverFails) {
  FileSet original = {{"incoming.mai", "From a@x\nSubject: One\n\nbody\nFrom b@x\nSubject: Two\n\nlast"},
                      {"incoming.nws", kAbsent},
                      {"incoming.idx", kAbsent},
                      {"incoming.tva", "old tva\r\n"},
                      {"incoming.tvg", "old tvg\r\n"}};
  RunFaultLoops(MakeScenario(original, {}, ""));
}

TEST(IndexerFaults, FullDiskIsReportedAndKeepsTheOldIndex) {
  SpoolDrive spool;
  spool.Put("incoming.mai", Mail("bob@x", "Hello"));
  spool.Put("incoming.tva", "old tva\r\n");
  spool.Put("incoming.tvg", "old tvg\r\n");
  RunResult r = spool.Run({}, {{"TVK_FAIL", "write:1+"}});
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.err.find("\r\nCannot create .tva file\r\nExit code=-1\r\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(spool.Get("incoming.tva"), "old tva\r\n");
  EXPECT_EQ(spool.Get("incoming.tvg"), "old tvg\r\n");
  EXPECT_TRUE(spool.Leftovers().empty());
}

// Runs tvkix with its error stream in a small pipe. Once trigger has been
// read, reading stops until the pipe is full (tvkix then waits in its next
// progress dot), append is added to the spool file, and reading resumes.
RunResult RunAppendingMidway(const SpoolDrive& spool, const std::vector<std::string>& args, const std::string& trigger,
                             const std::string& file, const std::string& append) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  int capacity = fcntl(fds[1], F_GETPIPE_SZ);
  std::string program = BinaryPath("tvkix");
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 2);
    int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    close(fds[0]);
    setenv("TVK_DRIVE_C", spool.drive.root.c_str(), 1);
    if (chdir(spool.drive.root.c_str()) != 0) _exit(126);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fds[1]);
  RunResult r;
  char c;
  while (r.err.find(trigger) == std::string::npos && read(fds[0], &c, 1) == 1) r.err += c;
  // Full: the next write cannot fit, so tvkix waits and the count stays put.
  int waiting = 0, stable = 0;
  for (int i = 0; i < 20000 && stable < 300; i++) {
    int before = waiting;
    ioctl(fds[0], FIONREAD, &waiting);
    stable = waiting == before && waiting > capacity - 512 ? stable + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(stable, 300) << "tvkix finished before its error stream filled";
  FILE* f = fopen(spool.Path(file).c_str(), "ab");
  fwrite(append.data(), 1, append.size(), f);
  fclose(f);
  char buf[4096];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

TEST(IndexerFaults, SpoolFileThatGrowsMeanwhileIsNotCompressed) {
  // Enough articles for the progress dots to fill the pipe while scanning
  // (one dot per 10) and while compressing (one per 15).
  std::string mails;
  for (int i = 0; i < 80000; i++) mails += "From a@x\r\nSubject: m" + std::to_string(i) + "\r\n\r\nx\r\n";
  const std::string late = Mail("late@x", "Arrived late");
  for (const char* trigger : {"Creating articles index", "Compressing files"}) {
    SCOPED_TRACE(trigger);
    SpoolDrive spool;
    spool.Put("incoming.mai", mails);
    RunResult r = RunAppendingMidway(spool, {"-c", "-m"}, trigger, "incoming.mai", late);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("incoming.mai changed while it was being indexed"), std::string::npos);
    EXPECT_NE(r.err.find("\r\nFiles could not be compressed! Retry.\r\nExit code=-1\r\n"), std::string::npos);
    EXPECT_EQ(spool.Get("incoming.mai"), mails + late);
    EXPECT_TRUE(spool.Leftovers().empty());
    // The scan's index is valid for what it saw; the next run finds the rest.
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), 80000u);
    EXPECT_EQ(articles.back().offset + articles.back().length, static_cast<long long>(mails.size()));
    ASSERT_EQ(spool.Run({"-m"}).status, 0);
    EXPECT_EQ(ReadIndex(spool).back().subject, "Arrived late");
  }
}

TEST(IndexerFaults, GroupOverNinetyNineThousandNineHundredNinetyNineArticlesIsRefused) {
  for (int n : {99999, 100000}) {
    SCOPED_TRACE(n);
    SpoolDrive spool;
    std::string mails;
    for (int i = 0; i < n; i++) mails += "From a@x\r\nS: 1\r\n\r\n";
    spool.Put("incoming.mai", mails);
    spool.Put("incoming.tvg", "old\r\n");
    RunResult r = spool.Run({"-m"});
    if (n == 99999) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n99999 002 incoming ann@example.org\r\n");
      continue;
    }
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find("Group ann@example.org has 100000 articles; a group can hold at most 99999."),
              std::string::npos);
    EXPECT_EQ(spool.Get("incoming.tvg"), "old\r\n");
    EXPECT_TRUE(spool.Leftovers().empty());
  }
}

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (auto& b : bytes) b = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST(IndexerFaults, SpoolFilesThatAreNotMailAreIndexedSafely) {
  std::string hugeLine(5 << 20, 'y');
  std::string garbage = RandomBytes(300000, 7);
  std::string nul(1, '\0');
  std::string nuls = "From a@x\r\nSubject: nul" + nul + "here\r\nFrom: " + nul + "\r\n\r\n" + std::string(1000, '\0') +
                     "\r\nFrom b@x\r\n" + nul;
  struct Case {
    const char* name;
    FileSet files;
  };
  const std::vector<Case> cases = {
      {"random bytes as mail and bare news", {{"incoming.mai", garbage}, {"incoming.nws", RandomBytes(200000, 8)}}},
      {"random bytes in separator format",
       {{"incoming.nws", kSep + garbage}, {"incoming.idx", "N 00000006 g\r\nN 00000100 h\r\n"}}},
      {"NUL bytes", {{"incoming.mai", nuls}}},
      {"several-megabyte lines",
       {{"incoming.mai", "From a@x\r\nSubject: " + hugeLine + "\r\n\r\n" + hugeLine + "\r\nFrom b@x\r\n"}}},
      {"LF-only file with a huge first line", {{"incoming.mai", hugeLine + "\nFrom b@x\nSubject: s\n"}}},
      {"truncated last article",
       {{"incoming.nws", kSep + News("a@x", "One") + kSep + kSep + "Path: x\r\nSubj"},
        {"incoming.idx", "N 00000006 g\r\n"}}},
      {"separators only", {{"incoming.mai", kSep + kSep + kSep + "\x01\x01\x01\x01\x01\x01\x01"}}},
      {"a program as mail", {{"incoming.mai", ReadFile(FixturePath("../../indexer/scan.cpp"))}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolDrive spool;
    for (const auto& [name, content] : c.files) spool.Put(name, content);
    spool.Put("incoming.act", RandomBytes(5000, 9) + "\r\nK=S\x01\r\n=\r\nM\r\nW=Sx\r\nKW=F\r\n");
    RunResult r = spool.Run({"-c"});
    ASSERT_EQ(r.status, 0) << r.err.substr(0, 2000);
    ExpectRecordsInsideFiles(spool);
    EXPECT_TRUE(spool.Leftovers().empty());
    for (const auto& a : ReadIndex(spool)) {
      EXPECT_LE(a.subject.size(), 127u);
      EXPECT_LE(a.author.size(), 127u);
    }
    // The compressed files index again to the same articles.
    std::string tva = spool.Get("incoming.tva");
    ASSERT_EQ(spool.Run().status, 0);
    EXPECT_EQ(spool.Get("incoming.tva"), tva);
  }
}

}  // namespace
