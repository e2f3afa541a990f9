// Fault injection: the n-th call and every call from the n-th, lists of
// entries, each service's entry points, partial writes, and crashes.
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "kit/dos.h"
#include "kit/mem.h"
#include "tests/kit/kit_test_util.h"

namespace {

class FaultTest : public KitDriveTest {};

// One call of a service through a kit entry point; true when it succeeded.
struct ServiceCase {
  const char* service;
  // The call number goes into file names where a second call on the same name could fail by
  // itself, so that a failure can only come from the injected fault.
  std::function<bool(FaultTest*, int call)> call;
};

bool CallOpen(FaultTest*, int) {
  DosFile* f = DosOpen("c:\\o.txt", "wb");
  if (f) DosClose(f);
  return f != nullptr;
}

bool CallCreate(FaultTest*, int call) {
  std::string name = "c:\\n" + std::to_string(call);
  return DosCreateNew(name.c_str()) == 0;
}

bool CallMkdir(FaultTest*, int call) {
  std::string name = "c:\\d" + std::to_string(call);
  return DosMkdir(name.c_str()) == 0;
}

bool CallRemove(FaultTest* t, int call) {
  std::string name = "r" + std::to_string(call);
  // Made with the test helper, so that the file exists and only DosRemove is under test.
  WriteFile(t->drive.Path(name), "x");
  return DosRemove(("c:\\" + name).c_str()) == 0;
}

bool CallTruncate(FaultTest* t, int) {
  WriteFile(t->drive.Path("cut"), "xy");
  return DosTruncate("c:\\cut", 1) == 0;
}

bool CallRename(FaultTest* t, int) {
  // A successful rename takes the file away, so it is made again for each call.
  WriteFile(t->drive.Path("from"), "x");
  return DosRename("c:\\from", "c:\\to") == 0;
}

TEST_F(FaultTest, NthCallAndEveryCallFromTheNthForEachService) {
  const ServiceCase cases[] = {
      {"open", CallOpen},     {"open", CallCreate},   {"mkdir", CallMkdir},
      {"remove", CallRemove}, {"rename", CallRename}, {"truncate", CallTruncate},
  };
  for (const ServiceCase& c : cases) {
    // "open:2" fails the second call alone, giving "ynyy"; "open:2+" fails it and those after it,
    // giving "ynnn".
    SetFault("TVK_FAIL", (std::string(c.service) + ":2").c_str());
    std::string results;
    for (int call = 1; call <= 4; call++) results += c.call(this, call) ? 'y' : 'n';
    EXPECT_EQ(results, "ynyy") << c.service;
    SetFault("TVK_FAIL", (std::string(c.service) + ":2+").c_str());
    results.clear();
    // Numbers 5 to 8 give fresh names, while the fault count starts again at SetFault, so call 5
    // is the first one counted.
    for (int call = 5; call <= 8; call++) results += c.call(this, call) ? 'y' : 'n';
    EXPECT_EQ(results, "ynnn") << c.service;
  }
}

TEST_F(FaultTest, ListsCountEachServiceOnItsOwnAndBadEntriesAreIgnored) {
  // The unknown service, the numbers "x" and 0 and the entry without a number have no effect, so
  // the open succeeds. The second mkdir fails although it is the fourth call in all.
  SetFault("TVK_FAIL", "remove:1, mkdir:2,bogus:1,open:x,open:0,read");
  EXPECT_TRUE(CallOpen(this, 1));
  EXPECT_TRUE(CallMkdir(this, 1));
  EXPECT_FALSE(CallRemove(this, 1));
  EXPECT_FALSE(CallMkdir(this, 2));
  EXPECT_TRUE(CallRemove(this, 2));
}

TEST_F(FaultTest, ReadsFailPerCallOfEachEntryPoint) {
  WriteFile(Host("in.txt"), "line one\nline two\n");
  SetFault("TVK_FAIL", "read:2,read:4");
  DosFile* f = DosOpen("c:\\in.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buf[64];
  EXPECT_NE(DosGets(buf, sizeof buf, f), nullptr);  // 1
  EXPECT_EQ(DosGetc(f), -1);                        // 2 fails
  EXPECT_TRUE(DosError(f));
  // The failed call took nothing from the stream, so this one gets the first letter of "line two".
  EXPECT_EQ(DosGetc(f), 'l');         // 3
  EXPECT_EQ(DosRead(buf, 3, f), 0u);  // 4 fails
  EXPECT_EQ(DosRead(buf, 3, f), 3u);  // 5
  EXPECT_EQ(DosClose(f), 0);          // read failures do not spoil the close
}

TEST_F(FaultTest, AFailedWriteWritesPartOfItsBytesAndSpoilsTheClose) {
  SetFault("TVK_FAIL", "write:2");
  DosFile* f = DosOpen("c:\\out.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosWrite("first ", 6, f), 6u);
  // A failing write puts out half of its bytes, here 5 of 10, and returns that count.
  EXPECT_EQ(DosWrite("0123456789", 10, f), 5u);
  EXPECT_TRUE(DosError(f));
  EXPECT_EQ(DosPuts("third", f), 0);
  // The stream remembers the failure: the close reports it although the last write succeeded.
  EXPECT_EQ(DosClose(f), -1);
  EXPECT_EQ(ReadFile(Host("out.txt")), "first 01234third");

  // Each writing entry point is one call.
  SetFault("TVK_FAIL", "write:1+");
  f = DosOpen("c:\\out2.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosPuts("abcd", f), -1);
  EXPECT_EQ(DosPutc('x', f), -1);
  EXPECT_EQ(DosPrintf(f, "%s", "wxyz"), -1);
  EXPECT_EQ(DosClose(f), -1);
  // Half of each: "ab" of four, nothing of the single character, "wx" of four.
  EXPECT_EQ(ReadFile(Host("out2.txt")), "abwx");
}

TEST_F(FaultTest, AFailedCloseStillReleasesTheStream) {
  SetFault("TVK_FAIL", "close:1");
  DosFile* f = DosOpen("c:\\c.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosPuts("kept", f), 0);
  EXPECT_EQ(DosClose(f), -1);  // the sanitizer build shows nothing leaks
  // The data reaches the file even though the close reports failure.
  EXPECT_EQ(ReadFile(Host("c.txt")), "kept");
}

// Runs body in a child process; returns its wait status.
int InChild(const std::function<void()>& body) {
  pid_t child = fork();
  if (child == 0) {
    body();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be written twice.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}

TEST_F(FaultTest, CrashKillsBeforeTheWritesBytesReachTheFile) {
  int status = InChild([] {
    // Set in the child only, so the parent's own calls cannot be hit.
    setenv("TVK_CRASH", "write:2", 1);
    FaultReset();
    DosFile* f = DosOpen("c:\\save.tmp", "wb");
    DosPuts("flushed|", f);
    // Without the flush the first text could still be in a buffer and die with the process.
    DosFlush(f);
    DosPuts("never", f);
    DosClose(f);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  EXPECT_EQ(ReadFile(Host("save.tmp")), "flushed|");

  status = InChild([] {
    setenv("TVK_CRASH", "rename:1", 1);
    FaultReset();
    DosRename("c:\\save.tmp", "c:\\saved");
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  // The file from the first child is still under its old name, so the kill came before the rename
  // took effect.
  EXPECT_TRUE(FileExists(Host("save.tmp")));
  EXPECT_FALSE(FileExists(Host("saved")));
}

TEST_F(FaultTest, CrashEntriesOnlyHitTheirCall) {
  int status = InChild([] {
    setenv("TVK_CRASH", "open:3", 1);
    FaultReset();
    // Two opens stay below the third, so the child must reach its normal exit with status 0.
    for (int i = 0; i < 2; i++) DosClose(DosOpen("c:\\x", "wb"));
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
