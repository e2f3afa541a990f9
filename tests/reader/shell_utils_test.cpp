// The reader utilities: the path table, temporary names, directory searches
// with full paths, the header/body split and the title line's cuts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "tests/support/e2e.h"

namespace {

// Tests the helpers that turn areas and file kinds into DOS-style paths, search directories, and
// split or cut text. The path tests share this fixture, which puts the spool directory on drive C
// and the folder directory on drive D, so a result shows at once which of the two was used. Both
// drives are temporary directories reached through environment variables. Settings points into the
// fixture's own buffers and must be put back before they vanish. The tests at the end need no
// fixture.
struct PathsFixture : ::testing::Test {
  TempDrive driveC, driveD;
  const char* folderFile = "work";         // the folder's file base name
  const char* replyFile = "outgoing.m07";  // the reply's file name
  // Writable arrays, since the settings hold plain char pointers.
  char spool[16] = "c:\\sp";
  char folder[16] = "d:\\fo";
  ReaderSettings saved;

  void SetUp() override {
    saved = Settings;
    setenv("TVK_DRIVE_C", driveC.root.c_str(), 1);
    setenv("TVK_DRIVE_D", driveD.root.c_str(), 1);
    Settings.spool = spool;
    Settings.folder = folder;
  }
  void TearDown() override {
    // The test may have left pointers to its own local strings in Settings; they are overwritten
    // here without being read.
    Settings = saved;
    unsetenv("TVK_DRIVE_D");
  }
  std::string Path(int area, int kind) {
    char buffer[PATH_SIZE];
    // Only folders and replies need a name from the caller; for other areas null is passed. The
    // result is copied into a std::string before the local buffer goes out of scope.
    const char* name = area == AreaFolders ? folderFile : area == AreaReplies ? replyFile : nullptr;
    return SpoolPath(buffer, area, kind, name);
  }
};

TEST_F(PathsFixture, EveryKindInEveryArea) {
  struct Case {
    int area, kind;
    const char* path;
  };
  // Some kinds ignore the area: the lock is in the spool directory even with area -1, and the
  // signatures are in the folder directory. Others depend on it: in the folders area index and
  // text carry the folder's own name, while the group index is the one folders.tvg. A kind with no
  // meaning in an area gives an empty string, not an error.
  const Case cases[] = {
      {AreaNews, PATH_SEQUENCE, "d:\\fo\\outgoing.seq"},
      {AreaReplies, PATH_ACTION, "c:\\sp\\incoming.act"},
      {AreaFolders, PATH_MAIL_SIG, "d:\\fo\\mail.sig"},
      {AreaNews, PATH_NEWS_SIG, "d:\\fo\\news.sig"},
      {AreaNews, PATH_SUBSCRIPTION, "c:\\sp\\incoming.jn"},
      {AreaFolders, PATH_LOCK, "c:\\sp\\tvk.lck"},
      {AreaNews, PATH_MIME_PREAMBLE, "d:\\fo\\tvkmime.txt"},
      {AreaNews, PATH_ARTICLE_INDEX, "c:\\sp\\incoming.tva"},
      {AreaNews, PATH_GROUP_INDEX, "c:\\sp\\incoming.tvg"},
      {AreaNews, PATH_NEWS_TEXT, "c:\\sp\\incoming.nws"},
      {AreaNews, PATH_MAIL_TEXT, "c:\\sp\\incoming.mai"},
      {AreaNews, PATH_NEWS_INDEX, "c:\\sp\\incoming.idx"},
      {AreaNews, PATH_TEXT, ""},
      {AreaNews, PATH_MAIL_REPLIES, ""},
      {AreaFolders, PATH_ARTICLE_INDEX, "d:\\fo\\work.tva"},
      {AreaFolders, PATH_GROUP_INDEX, "d:\\fo\\folders.tvg"},
      {AreaFolders, PATH_TEXT, "d:\\fo\\work.nws"},
      {AreaFolders, PATH_MAIL_TEXT, "d:\\fo\\work.nws"},
      {AreaFolders, PATH_NEWS_INDEX, ""},
      {AreaReplies, PATH_TEXT, "c:\\sp\\outgoing.m07"},
      {AreaReplies, PATH_NEWS_REPLIES, "c:\\sp\\outgoing.n*"},
      {AreaReplies, PATH_MAIL_REPLIES, "c:\\sp\\outgoing.m*"},
      {AreaReplies, PATH_SENT_REPLIES, "c:\\sp\\outgoing.s*"},
      {AreaReplies, PATH_ARTICLE_INDEX, ""},
      {-1, PATH_GROUP_INDEX, ""},
      {-1, PATH_LOCK, "c:\\sp\\tvk.lck"},
      {AreaNews, PATH_JOURNAL, "c:\\sp\\incoming.xrj"},
      {AreaFolders, PATH_JOURNAL, "d:\\fo\\folders.xrj"},
      {AreaReplies, PATH_JOURNAL, ""},
      {AreaFolders, PATH_INDEXER_JOURNAL, "c:\\sp\\incoming.xxj"},
      {AreaNews, PATH_AREA_TEMPORARIES, "c:\\sp\\incoming.xr?"},
      {AreaFolders, PATH_AREA_TEMPORARIES, "d:\\fo\\*.xr?"},
      {AreaNews, PATH_ACTION_WORKING, "c:\\sp\\incoming.xrk"},
      {AreaNews, PATH_SEQUENCE_WORKING, "d:\\fo\\tvk_seq.tmp"},
      {AreaReplies, PATH_OUTGOING_WORKINGS, "c:\\sp\\tvk_???.tmp"},
      {AreaReplies, PATH_ALL_REPLIES, "c:\\sp\\outgoing.*"},
  };
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_EQ(Path(cases[i].area, cases[i].kind), cases[i].path) << "case " << i;
}

TEST_F(PathsFixture, QueuedFilesAndTheirWorkingNames) {
  char buffer[PATH_SIZE];
  // For these two kinds the name is the queue extension, so "m07" yields both outgoing.m07 and its
  // working file tvk_m07.tmp.
  EXPECT_STREQ(SpoolPath(buffer, AreaNews, PATH_OUTGOING, "m07"), "c:\\sp\\outgoing.m07");
  EXPECT_STREQ(SpoolPath(buffer, AreaNews, PATH_OUTGOING_WORKING, "n12"), "c:\\sp\\tvk_n12.tmp");
  std::string longDir = "c:\\" + std::string(68, 'a');  // 71 + "\\tvk_m07.tmp" = 83
  Settings.spool = longDir.data();
  EXPECT_STREQ(SpoolPath(buffer, AreaNews, PATH_OUTGOING_WORKING, "m07"), "");
}

TEST_F(PathsFixture, MissingFolderFileOrReplyGivesEmptyPath) {
  // Path hands these on as null, and a path that needs a name must then come out empty instead of
  // naming the bare directory.
  folderFile = nullptr;
  replyFile = nullptr;
  EXPECT_EQ(Path(AreaFolders, PATH_ARTICLE_INDEX), "");
  EXPECT_EQ(Path(AreaFolders, PATH_TEXT), "");
  EXPECT_EQ(Path(AreaReplies, PATH_TEXT), "");
}

TEST_F(PathsFixture, PathThatWouldExceed79CharactersIsEmpty) {
  std::string longDir = "c:\\" + std::string(66, 'a');  // 69 + "\incoming.act" = 82
  Settings.spool = longDir.data();
  EXPECT_EQ(Path(AreaNews, PATH_ACTION), "");
  // The longest directory that still fits: 79 characters are accepted, so the limit itself is
  // inside the range.
  std::string fits = "c:\\" + std::string(63, 'a');  // 66 + 13 = 79
  Settings.spool = fits.data();
  EXPECT_EQ(Path(AreaNews, PATH_ACTION).size(), 79u);
}

TEST_F(PathsFixture, TemporaryNamesAreOnTheRightDriveAndUnique) {
  std::string news = Path(AreaNews, PATH_TEMPORARY);
  // Seven characters of drive, backslash and "tvk_" leave six that can vary. The file goes in the
  // root of the drive, not in the spool directory.
  ASSERT_EQ(news.size(), 13u);
  EXPECT_EQ(news.substr(0, 7), "c:\\tvk_");
  std::string folders = Path(AreaFolders, PATH_TEMPORARY);
  ASSERT_EQ(folders.size(), 13u);
  EXPECT_EQ(folders.substr(0, 7), "d:\\tvk_");

  // Once a file of the name exists, the next name differs.
  WriteFile(driveC.Path(news.substr(3)), "x");
  std::string next = Path(AreaNews, PATH_TEMPORARY);
  EXPECT_EQ(next.size(), 13u);
  EXPECT_NE(next, news);
}

TEST_F(PathsFixture, TemporaryNameOfADirectoryWithoutDriveIsOnC) {
  char rooted[] = "\\fo";
  Settings.folder = rooted;
  EXPECT_EQ(Path(AreaFolders, PATH_TEMPORARY).substr(0, 7), "c:\\tvk_");
  // Without the variable drive D has no directory behind it, and no name can be offered there.
  unsetenv("TVK_DRIVE_D");
  Settings.folder = folder;
  EXPECT_EQ(Path(AreaFolders, PATH_TEMPORARY), "");  // drive D: no longer exists
}

TEST_F(PathsFixture, FindYieldsFullPathsAndSkipsNamesThatDoNotFit) {
  WriteFile(driveC.Path("sp/outgoing.m01"), "a");
  WriteFile(driveC.Path("sp/outgoing.m02"), "b");
  WriteFile(driveC.Path("sp/outgoing.m" + std::string(70, 'x')), "c");  // 6 + 83 > 79
  WriteFile(driveC.Path("sp/outgoing.n01"), "d");
  FindPathRecord record;
  ASSERT_EQ(FindFirstPath("c:\\sp\\outgoing.m*", &record, 0), 0);
  EXPECT_STREQ(record.path, "c:\\sp\\outgoing.m01");
  // Counts "c:\sp\" with its closing backslash, so the bare file name begins at path + 6.
  EXPECT_EQ(record.dirLength, 6);
  ASSERT_EQ(FindNextPath(&record), 0);
  EXPECT_STREQ(record.path, "c:\\sp\\outgoing.m02");
  // The overlong name is passed over silently and outgoing.n01 doesn't match, so the search ends
  // here.
  EXPECT_NE(FindNextPath(&record), 0);
  EXPECT_NE(FindFirstPath("c:\\sp\\none.*", &record, 0), 0);
  // A pattern too long for the path buffer would lose its directory part.
  std::string longDir(90, 'd');
  // The file does exist, so the failure below comes from the pattern's length, 3 + 90 + 2 = 95,
  // and not from an empty directory.
  WriteFile(driveC.Path(longDir + "/f"), "e");
  EXPECT_NE(FindFirstPath(("c:\\" + longDir + "\\*").c_str(), &record, 0), 0);
}

TEST(HeaderLength, FindsTheBodyAfterTheFirstEmptyLine) {
  struct Case {
    const char* text;
    long offset;
  };
  // The offset is where the body starts, and 0 means no split was found. In the second case "a"
  // and three line ends take 7 characters, so "b" is at 7. "\n\r" counts as an empty line too, and
  // a header with nothing behind it gives the full text length, 5.
  const Case cases[] = {
      {"Subject: x\r\nFrom: y\r\n", 0},            // no empty line
      {"a\r\n\r\n\r\nb", 7},                       // blank lines after the first are skipped
      {"Subject: x\r\n\r\nBody\r\n\r\nMore", 14},  // the first empty line counts
      {"\n\rb", 2},
      {"a\r\n\r\n", 5},  // nothing after the header
      {"", 0},
  };
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(HeaderLength(cases[i].text), cases[i].offset) << "case " << i;
  EXPECT_EQ(HeaderLength(nullptr), 0);
}

TEST(TitleParts, CutsLeftAt75AndRightAt34) {
  // left has room for exactly 75 characters and the terminator; right takes a leading blank, up to
  // 34 characters and the terminator.
  char left[76], right[40];
  std::string longLeft(80, 'L'), longRight(40, 'R');
  TitleParts(longLeft.c_str(), longRight.c_str(), true, left, right);
  EXPECT_EQ(std::string(left), std::string(75, 'L'));
  EXPECT_EQ(std::string(right), " " + std::string(34, 'R'));

  // Without a left text the program title stands in; with the flag false the right part stays
  // empty.
  TitleParts(nullptr, nullptr, false, left, right);
  EXPECT_STREQ(left, ProgramTitle);
  EXPECT_STREQ(right, "");

  TitleParts("Select Group", nullptr, true, left, right);
  EXPECT_STREQ(left, "Select Group");
  // With the flag true and no right text, free memory is shown instead. The label is 10 characters
  // long, so the number is parsed from right + 10.
  EXPECT_EQ(std::string(right).substr(0, 10), "  FreeMem:");
  EXPECT_GT(std::strtoul(right + 10, nullptr, 10), 0ul);
}

TEST(CurrentLocalTime, GivesTheFullYear) {
  struct tm now;
  CurrentLocalTime(&now);
  // Standard tm_year counts from 1900, so 2003 would be 103. Here the field holds the year itself
  // and must not go to mktime or strftime unchanged.
  EXPECT_GE(now.tm_year, 2000);
}

}  // namespace
