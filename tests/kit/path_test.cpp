// The drive map, DOS path translation and shell quoting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "kit/dos.h"

namespace {

// Checks how drive variables turn DOS paths into host paths, which root C: gets without its
// variable, and how a path is quoted for the shell. SetUp gives the drives different kinds of
// root: plain, with a trailing slash, unset, empty, and "/" alone. Translation is checked purely
// as text, so the table's paths need not exist on the host.
class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TVK_DRIVE_C", "/tmp/drive_c", 1);
    setenv("TVK_DRIVE_D", "/mnt/d/", 1);
    unsetenv("TVK_DRIVE_E");
    setenv("TVK_DRIVE_F", "", 1);
    setenv("TVK_DRIVE_R", "/", 1);
  }
  void TearDown() override {
    unsetenv("TVK_DRIVE_D");
    unsetenv("TVK_DRIVE_F");
    unsetenv("TVK_DRIVE_R");
  }
};

TEST_F(PathTest, TranslatesDrivesSeparatorsAndRelativePaths) {
  // Both separators become '/'. A path that starts with one belongs to C:, a path with a drive is
  // joined to that root even without a separator, and a path with neither stays relative.
  struct Case {
    const char* dos;
    const char* host;  // nullptr: translation fails
  } cases[] = {
      {"c:\\_dat\\tvk.cfg", "/tmp/drive_c/_dat/tvk.cfg"},
      {"C:/_dat/tvk.cfg", "/tmp/drive_c/_dat/tvk.cfg"},
      {"\\spool\\incoming.nws", "/tmp/drive_c/spool/incoming.nws"},
      {"/spool", "/tmp/drive_c/spool"},
      {"c:", "/tmp/drive_c"},
      {"c:\\", "/tmp/drive_c/"},
      {"c:x.txt", "/tmp/drive_c/x.txt"},
      {"d:\\news", "/mnt/d/news"},  // the root's trailing '/' is not doubled
      {"D:news", "/mnt/d/news"},
      {"r:\\etc", "/etc"},
      {"r:etc", "/etc"},
      {"spool\\a.txt", "spool/a.txt"},
      {"..\\up\\.\\x", "../up/./x"},  // ".." passes through
      {"c:\\a\\..\\b", "/tmp/drive_c/a/../b"},
      {"1:x", "1:x"},  // not a drive letter
      {"", ""},
      {"e:\\x", nullptr},  // no variable
      {"f:\\x", nullptr},  // empty variable
  };
  for (const Case& c : cases) {
    // Starting from "junk" shows that a failed translation empties the buffer and does not just
    // leave it alone.
    char host[256] = "junk";
    int result = DosHostPath(c.dos, host, sizeof host);
    if (c.host) {
      EXPECT_EQ(result, 0) << c.dos;
      EXPECT_STREQ(host, c.host) << c.dos;
    } else {
      EXPECT_EQ(result, -1) << c.dos;
      EXPECT_STREQ(host, "") << c.dos;
    }
  }
}

TEST_F(PathTest, ResultThatDoesNotFitFailsEmpty) {
  char host[20] = "junk";
  EXPECT_EQ(DosHostPath("c:\\abc", host, sizeof host), 0);  // "/tmp/drive_c/abc" (16)
  // The root's 12 characters plus "/abcdefgh" make 21, and with the terminator 22 bytes, too many
  // for 20.
  EXPECT_EQ(DosHostPath("c:\\abcdefgh", host, sizeof host), -1);
  EXPECT_STREQ(host, "");
  char tiny[3];
  // The terminator counts: "abc" needs 4 bytes, while "ab" fills the 3 exactly.
  EXPECT_EQ(DosHostPath("abc", tiny, sizeof tiny), -1);
  EXPECT_EQ(DosHostPath("ab", tiny, sizeof tiny), 0);
}

TEST_F(PathTest, DriveRootsAndTheDefaultsForC) {
  // The root comes back as it was set, trailing slash included; it is DosHostPath that avoids
  // doubling the slash.
  EXPECT_STREQ(DosDriveRoot('d'), "/mnt/d/");
  EXPECT_EQ(DosDriveRoot('e'), nullptr);
  EXPECT_EQ(DosDriveRoot('1'), nullptr);
  const char* names[] = {"HOME", "XDG_DATA_HOME", "TVK_DRIVE_C"};
  std::string saved[3];
  bool had[3];
  for (int i = 0; i < 3; i++) {
    const char* value = getenv(names[i]);
    had[i] = value != nullptr;
    // The value is copied because a later setenv may invalidate getenv's pointer; had[i] keeps
    // unset apart from empty for the restore at the end.
    saved[i] = value ? value : "";
  }
  char scratch[] = "/tmp/tvk_home_XXXXXX";
  ASSERT_NE(mkdtemp(scratch), nullptr);
  // mkdtemp writes the real name into scratch, so the copy has to come after it.
  std::string home = scratch;
  setenv("HOME", home.c_str(), 1);
  // Without TVK_DRIVE_C: the XDG data directory (an absolute XDG_DATA_HOME, else
  // ~/.local/share), unless the old ~/.tvk/drive_c exists.
  struct Case {
    const char* xdg;  // nullptr: unset
    bool oldDriveExists;
    std::string expected;
  } cases[] = {
      {nullptr, false, home + "/.local/share/tolvek"},
      {"/data/x", false, "/data/x/tolvek"},
      {"relative/x", false, home + "/.local/share/tolvek"},
      {"/data/x", true, home + "/.tvk/drive_c"},
  };
  unsetenv("TVK_DRIVE_C");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    if (c.xdg)
      setenv("XDG_DATA_HOME", c.xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    // These directories stay until the test's end, so the row that makes them must be last: any
    // row after it would find the old drive too.
    if (c.oldDriveExists) {
      ASSERT_EQ(mkdir((home + "/.tvk").c_str(), 0700), 0);
      ASSERT_EQ(mkdir((home + "/.tvk/drive_c").c_str(), 0700), 0);
    }
    EXPECT_EQ(DosDriveRoot('c'), c.expected);
    char host[256];
    // A path without a drive letter must follow the same default root as DosDriveRoot('c').
    EXPECT_EQ(DosHostPath("\\x", host, sizeof host), 0);
    EXPECT_EQ(std::string(host), c.expected + "/x");
  }
  setenv("TVK_DRIVE_C", "/elsewhere", 1);  // overrides both
  EXPECT_STREQ(DosDriveRoot('c'), "/elsewhere");
  // rmdir removes only empty directories, so the innermost goes first.
  rmdir((home + "/.tvk/drive_c").c_str());
  rmdir((home + "/.tvk").c_str());
  rmdir(home.c_str());
  for (int i = 0; i < 3; i++) {
    if (had[i])
      setenv(names[i], saved[i].c_str(), 1);
    else
      unsetenv(names[i]);
  }
}

// Between single quotes the shell takes everything literally except the quote itself. Each one
// therefore closes the string, adds an escaped quote and opens a new string. An empty path still
// gives '' and so remains an argument.
TEST(ShellQuote, SingleQuotesWithEmbeddedQuotes) {
  struct Case {
    const char* path;
    const char* quoted;
  } cases[] = {
      {"/tmp/a b", "'/tmp/a b'"},
      {"it's", "'it'\\''s'"},
      {"$HOME;`x`", "'$HOME;`x`'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    char out[64];
    EXPECT_EQ(DosShellQuote(c.path, out, sizeof out), 0) << c.path;
    EXPECT_STREQ(out, c.quoted) << c.path;
  }
  char small[6];
  EXPECT_EQ(DosShellQuote("abcd", small, sizeof small), -1);  // needs 7 bytes
  EXPECT_STREQ(small, "");
  // Three letters, two quotes and the terminator fill the 6 bytes exactly.
  EXPECT_EQ(DosShellQuote("abc", small, sizeof small), 0);
}

}  // namespace
