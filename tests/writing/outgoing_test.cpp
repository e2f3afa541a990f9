// The outgoing file's pieces: queue names through outgoing.seq (missing,
// garbage, wrapping, taken numbers, a failed replacement) and the CR LF
// conversion of edited text.
#include <gtest/gtest.h>

#include "reader/shell/utils.h"
#include "reader/writing/outgoing.h"
#include "tests/reader/store_fixture.h"

namespace {

// Checks how outgoing files get their numbers and how edited text gets its line ends. Next asks
// for a name and returns the path the call left behind, and Counter shows what outgoing.seq holds
// afterwards, so a test can compare name, result and counter in turn. The CrLf fixture sends text
// through CopyWithCrLf by way of two files on the test drive.
class Sequence : public StoreTest {
 public:
  std::string Next(bool mail, int* result = nullptr) {
    // The junk shows whether a failed call really clears the path.
    char path[PATH_SIZE] = "junk";
    int r = NextOutgoingName(path, mail);
    if (result) *result = r;
    return path;
  }
  std::string Counter() { return FileExists(folder + "/outgoing.seq") ? ReadFile(folder + "/outgoing.seq") : "<none>"; }
};

// Numbers run from 00 to 98 and are shared by mail and news: with counter 05, m05 and n06 are both
// taken, so 07 is used and 08 stored. A stored 99, or a counter that is not a number, starts again
// at 00.
TEST_F(Sequence, CounterNamesTheFileAndAdvances) {
  struct Case {
    const char* counter;  // nullptr: no outgoing.seq
    std::vector<std::string> queued;
    bool mail;
    const char* path;
    const char* next;
  };
  const Case cases[] = {
      {nullptr, {}, true, "c:\\spool\\outgoing.m00", "01"},
      {"41", {}, false, "c:\\spool\\outgoing.n41", "42"},
      {"7", {}, true, "c:\\spool\\outgoing.m07", "08"},
      {"98", {}, true, "c:\\spool\\outgoing.m98", "99"},
      {"99", {}, true, "c:\\spool\\outgoing.m00", "01"},
      {"xy", {}, true, "c:\\spool\\outgoing.m00", "01"},
      {"", {}, true, "c:\\spool\\outgoing.m00", "01"},
      {"05", {"outgoing.m05", "outgoing.n06"}, true, "c:\\spool\\outgoing.m07", "08"},
      {"98", {"outgoing.n98"}, true, "c:\\spool\\outgoing.m00", "01"},
  };
  for (const Case& c : cases) {
    // Files left by the previous case would count as taken numbers.
    for (const std::string& name : ListDir(spool)) std::remove((spool + "/" + name).c_str());
    std::remove((folder + "/outgoing.seq").c_str());
    if (c.counter) WriteFile(folder + "/outgoing.seq", c.counter);
    for (const std::string& name : c.queued) WriteFile(spool + "/" + name, "queued");
    int r = -9;
    EXPECT_EQ(Next(c.mail, &r), c.path) << (c.counter ? c.counter : "missing");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(Counter(), c.next) << (c.counter ? c.counter : "missing");
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"outgoing.seq"}) << "no temporary file left";
  }
}

// Odd numbers are queued as mail and even ones as news, so no number is free for either kind. The
// result is -1 and the counter stays; the path still holds the first name tried, so callers must
// go by the result.
TEST_F(Sequence, AllNumbersQueuedGivesNoName) {
  for (int n = 0; n <= 98; n++) {
    char name[32];
    snprintf(name, sizeof name, "/outgoing.%c%02d", n % 2 ? 'm' : 'n', n);
    WriteFile(spool + name, "queued");
  }
  WriteFile(folder + "/outgoing.seq", "05");
  int r = 0;
  EXPECT_EQ(Next(true, &r), "c:\\spool\\outgoing.m05");
  EXPECT_EQ(r, -1);
  EXPECT_EQ(Counter(), "05");
}

// The counter is written before a fault is set, so the setup itself cannot fail. A name is given
// out only once the new counter is stored; otherwise the next call could hand out the same number.
// The rounds share one folder, as each must leave it unchanged.
TEST_F(Sequence, FailedReplacementKeepsTheOldCounter) {
  WriteFile(folder + "/outgoing.seq", "12");
  for (const char* fault : {"rename:1", "write:1", "open:2"}) {
    setenv("TVK_FAIL", fault, 1);
    FaultReset();
    int r = 0;
    EXPECT_EQ(Next(true, &r), "") << fault;
    EXPECT_EQ(r, -1) << fault;
    EXPECT_EQ(Counter(), "12") << fault;
    EXPECT_EQ(ListDir(folder), std::vector<std::string>{"outgoing.seq"}) << fault;
  }
}

class CrLf : public StoreTest {
 public:
  std::string Convert(const std::string& text) {
    WriteFile(drive.Path("in"), text);
    DosFile* in = DosOpen("c:\\in", "rb");
    DosFile* out = DosOpen("c:\\out", "wb");
    CopyWithCrLf(in, out);
    DosClose(in);
    DosClose(out);
    return ReadFile(drive.Path("out"));
  }
};

// A CR is added only before an LF that lacks one, so text already converted stays the same, and a
// lone CR is left as it is.
TEST_F(CrLf, LoneLineFeedsGetACarriageReturn) {
  EXPECT_EQ(Convert("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(Convert("a\r\nb\r\n"), "a\r\nb\r\n");
  EXPECT_EQ(Convert("\n\r\n\n"), "\r\n\r\n\r\n");
  EXPECT_EQ(Convert("cr\ronly"), "cr\ronly");
  EXPECT_EQ(Convert(""), "");
  // A CR LF split between two reads of the copy stays one line end.
  std::string split = std::string(16383, 'x') + "\r\n" + "y\n";
  // The 16383 letters and the CR make 16384 bytes, so the LF comes first in the next read and the
  // copy must remember the byte before it.
  EXPECT_EQ(Convert(split), std::string(16383, 'x') + "\r\ny\r\n");
}

}  // namespace
