// Reading the reader's settings: defaults, the editor.exe fallback, the quirks
// of the number conversion and of quoting, and the first-occurrence rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "reader/shell/settings.h"
#include "tests/support/e2e.h"

namespace {

// Checks how a configuration file becomes the global Settings. Read appends a test's lines to this
// minimal valid configuration, writes it to a temporary drive C and parses it; the tests then look
// at single fields. Because the first occurrence of a key wins, appended lines can add keys but
// can't override the four given here. The fixture swaps the global out before a test and back
// afterwards.
const char REQUIRED[] = "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n";

struct SettingsFixture : ::testing::Test {
  TempDrive drive;
  ReaderSettings saved;  // other tests' settings may point at their own buffers
  void SetUp() override {
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    saved = Settings;
    // Starts from blank settings, so that the free in TearDown touches only what this test's reads
    // have set.
    Settings = ReaderSettings{};
  }
  void TearDown() override {
    // Must come before the restore: the other way round it would work on the saved settings, whose
    // buffers may not be its own.
    FreeReaderSettings();
    Settings = saved;
  }
  int Read(const std::string& extra) {
    drive.WriteConfig(REQUIRED + extra);
    return ReadReaderSettings("c:\\_dat\\tvk.cfg");
  }
};

// Keeps an unset field (null) apart from an empty one, and avoids building a std::string from
// null, which is undefined.
std::string Text(const char* value) { return value ? value : "(none)"; }

TEST_F(SettingsFixture, DefaultsOfEveryKey) {
  ASSERT_EQ(Read(""), 0);
  const ReaderSettings& s = Settings;
  EXPECT_EQ(Text(s.user), "ann");
  EXPECT_EQ(Text(s.host), "example.org");
  EXPECT_EQ(Text(s.folder), "c:\\fo");
  EXPECT_EQ(Text(s.spool), "c:\\sp");
  // With no newsuser or newsname given, the news identity follows user and name.
  EXPECT_EQ(Text(s.newsuser), "ann");
  EXPECT_EQ(Text(s.name), "Me");
  EXPECT_EQ(Text(s.newsname), "Me");
  EXPECT_EQ(Text(s.prefix), "> ");
  EXPECT_EQ(Text(s.editor), "(none)");
  EXPECT_EQ(Text(s.fontdir), "(none)");
  EXPECT_EQ(Text(s.smallfont), "(none)");
  EXPECT_EQ(Text(s.mediumfont), "(none)");
  EXPECT_EQ(Text(s.largefont), "(none)");
  EXPECT_EQ(Text(s.timezone), "(none)");  // the Date then carries the host's offset
  const int numbers[] = {s.width,  s.height,  s.leftgap, s.rightgap, s.topgap, s.bottomgap, s.linegap,    s.zoom,
                         s.header, s.reserve, s.grey,    s.thread,   s.move,   s.resume,    s.delreadnews};
  // Same order as the fields in numbers; a new setting needs its entry at the same position in
  // both arrays.
  const int expected[] = {639, 199, 0, 0, 11, 11, 2, 0, 0, 10000, 0x40, 1, 1, 1, 1};
  for (size_t i = 0; i < std::size(numbers); i++) EXPECT_EQ(numbers[i], expected[i]) << "number " << i;
}

TEST_F(SettingsFixture, TextValues) {
  struct Case {
    const char* lines;
    // A function rather than a stored pointer, because the field has its value only after the
    // case's own Read.
    std::function<char*()> field;
    const char* value;
  };
  // editor.exe counts only when editor is missing. An unquoted value loses its trailing blank, so
  // "> " becomes ">", while quotes keep it. Keys are case-sensitive: "Name" is ignored and name
  // stays at "Me".
  const Case cases[] = {
      {"editor.exe=vi\r\n", [] { return Settings.editor; }, "vi"},
      {"editor.exe=vi\r\neditor=ed\r\n", [] { return Settings.editor; }, "ed"},
      {"editor=\r\n", [] { return Settings.editor; }, "(none)"},
      {"name=Ann Lee\r\n", [] { return Settings.newsname; }, "Ann Lee"},
      {"name=Ann Lee\r\nnewsname=A. L.\r\n", [] { return Settings.newsname; }, "A. L."},
      {"newsuser=annl\r\n", [] { return Settings.newsuser; }, "annl"},
      {"prefix=> \r\n", [] { return Settings.prefix; }, ">"},
      {"prefix='> '\r\n", [] { return Settings.prefix; }, "> "},
      {"name=First\r\nname=Second\r\n", [] { return Settings.name; }, "First"},
      {"Name=Upper\r\n", [] { return Settings.name; }, "Me"},
      {"smallfont=\r\n", [] { return Settings.smallfont; }, "(none)"},
      {"timezone=CET\r\n", [] { return Settings.timezone; }, "CET"},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    // Reads follow one another on the same global, so a value from one case must not leak into the
    // next: "ed" from case 1 is gone in case 2.
    ASSERT_EQ(Read(cases[i].lines), 0) << "case " << i;
    EXPECT_EQ(Text(cases[i].field()), cases[i].value) << "case " << i;
  }
}

TEST_F(SettingsFixture, NumberValues) {
  struct Case {
    const char* lines;
    std::function<int()> field;
    int value;
  };
  // An empty value converts to 0, but trailing junk as in "4abc" brings back the default 2.
  // Prefixes choose the base: 0x4000 is 16384 and 010 is octal 8. 40000 must survive although it
  // exceeds a signed 16-bit integer. Out-of-range values fall back to the default: zoom accepts 0
  // to 2, and grey=7 gives 0x40.
  const Case cases[] = {
      {"width=\r\n", [] { return Settings.width; }, 0},
      {"linegap=4abc\r\n", [] { return Settings.linegap; }, 2},
      {"linegap=4 ; comment\r\n", [] { return Settings.linegap; }, 4},
      {"reserve=0x4000\r\n", [] { return Settings.reserve; }, 16384},
      {"reserve=40000\r\n", [] { return Settings.reserve; }, 40000},
      {"topgap=010\r\n", [] { return Settings.topgap; }, 8},
      {"zoom=5\r\n", [] { return Settings.zoom; }, 0},
      {"zoom=-1\r\n", [] { return Settings.zoom; }, 0},
      {"zoom=2\r\n", [] { return Settings.zoom; }, 2},
      {"grey=0\r\n", [] { return Settings.grey; }, 0},
      {"grey=7\r\n", [] { return Settings.grey; }, 0x40},
      {"resume=0\r\n", [] { return Settings.resume; }, 0},
      {"header=1\r\n", [] { return Settings.header; }, 1},
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    ASSERT_EQ(Read(cases[i].lines), 0) << "case " << i;
    EXPECT_EQ(cases[i].field(), cases[i].value) << "case " << i;
  }
}

TEST_F(SettingsFixture, EmptyUserCountsAsPresent) {
  // Written in full instead of through Read, whose configuration already has user=ann as the first
  // occurrence.
  drive.WriteConfig("[TVK]\r\nuser=\r\nhost=h\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n");
  ASSERT_EQ(ReadReaderSettings("c:\\_dat\\tvk.cfg"), 0);
  EXPECT_EQ(Text(Settings.user), "");
  EXPECT_EQ(Text(Settings.newsuser), "");
}

}  // namespace
