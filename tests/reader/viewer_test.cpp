// The viewer's line breaking, paging, article loading and article moves.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "reader/reading/viewer.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"
#include "tests/reader/geometry.h"
#include "tests/support/e2e.h"

namespace {

// Fixes the settings the expected numbers depend on. With header at 0 a loaded article opens at
// its body, and reserve is the memory that loading must leave free.
void SetGeometry() {
  UseDefaultGeometry();
  Settings.header = 0;
  Settings.reserve = 10000;
}

struct Broken {
  std::string line;
  long consumed;
};

Broken Break(const std::string& source) {
  // Room for 83 characters and the closing NUL, the longest line the tests expect from BreakLine.
  char line[84];
  long n = BreakLine(source.c_str(), line);
  return {line, n};
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetGeometry();
    SetHtmlFilter(false);
  }
  // The article text and the HTML filter are global, so both are put back for whichever test runs
  // next.
  void TearDown() override {
    FreeArticleText();
    SetHtmlFilter(false);
  }
};

TEST_F(ViewerTest, BreakLineCases) {
  // A line holds 80 characters here. w79 plus one letter fills it exactly, and the blanks or line
  // end that follow are consumed with it: 80 + 3 blanks gives 83. w75 and a blank make 76; the
  // 8-letter word would reach 84, so it is left for the next line.
  const std::string w79(79, 'w'), a100(100, 'a'), w75(75, 'w');
  struct Case {
    const char* name;
    std::string source;
    std::string line;
    long consumed;
  } cases[] = {
      {"CR LF ends the line", "hello\r\nworld", "hello", 7},
      {"LF alone ends the line", "hi\nthere", "hi", 3},
      {"CR alone ends the line", "hi\rthere", "hi", 3},
      {"tab becomes a blank", "a\tb\r\n", "a b", 5},
      {"exact width breaks after the last character", w79 + "y next", w79 + "y", 81},
      {"blanks after a full line are consumed", w79 + "y   next", w79 + "y", 83},
      {"line end after a full line is consumed", w79 + "y\r\nnext", w79 + "y", 82},
      {"word longer than the line is cut hard", a100, std::string(80, 'a'), 80},
      {"word wrap gives the last word back", w75 + " abcdefgh", w75 + " ", 76},
      {"NUL ends the line unconsumed", std::string("ab\0cd", 5), "ab", 2},
      {"empty line", "\r\nx", "", 2},
  };
  for (const Case& c : cases) {
    Broken b = Break(c.source);
    EXPECT_EQ(b.line, c.line) << c.name;
    EXPECT_EQ(b.consumed, c.consumed) << c.name;
  }
}

TEST_F(ViewerTest, BreakLineHidesHtmlTags) {
  SetHtmlFilter(true);
  Broken b = Break("a<b>c</b>d\r\nnext");
  EXPECT_EQ(b.line, "acd");
  EXPECT_EQ(b.consumed, 12);
  // A tag that crosses a line end is hidden completely.
  b = Break("x<a\r\nhref=\"y\">z\r\n");
  EXPECT_EQ(b.line, "xz");
  // A long line breaks at '>' as well as at blanks; the given-back text keeps its tags.
  std::string source = std::string(70, 'w') + "<i>" + std::string(8, 'v') + ">" + "abc<b>defgh";
  // The visible part up to '>' is 70 + 8 + 1 = 79 characters, so only one letter of the last word
  // would still fit. The break falls back to the '>', and consumed is 82 because the 3 characters
  // of the hidden tag count too.
  b = Break(source);
  EXPECT_EQ(b.line, std::string(70, 'w') + std::string(8, 'v') + ">");
  EXPECT_EQ(source.substr(size_t(b.consumed)), "abc<b>defgh");
  SetHtmlFilter(false);
  EXPECT_EQ(Break("a<b>c").line, "a<b>c");
}

TEST_F(ViewerTest, BreakLineStopsAt83Characters) {
  Settings.width = 2000;
  Broken b = Break(std::string(100, 'a'));
  EXPECT_EQ(b.line.size(), 83u);
  EXPECT_EQ(b.consumed, 83);
}

std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; i++) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

// Steps over that many line ends, so lines count from 0. The text must hold at least as many: a
// failed find returns npos, and adding 2 wraps round to 1.
long StartOfLine(const std::string& text, int line) {
  size_t p = 0;
  for (int i = 0; i < line; i++) p = text.find("\r\n", p) + 2;
  return long(p);
}

// PageBack works on the loaded text; put a text in place as the loader would.
void UseText(const std::string& text) {
  FreeArticleText();
  ArticleText = static_cast<char*>(MemAlloc(text.size() + 1));
  memcpy(ArticleText, text.c_str(), text.size() + 1);
  ArticleLength = long(text.size());
}

// A page is 17 lines here, so the expected top line is after - n - 17, but not below 0: 20 - 1 -
// 17 = 2, while 20 - 16 - 17 stops at 0.
TEST_F(ViewerTest, PageBackFindsThePageThatEndsAtPos) {
  std::string text = Lines(40);
  UseText(text);
  struct Case {
    int after;  // ArticlePos just below this many lines
    int n;
    int expectedLine;
  } cases[] = {
      {17, 0, 0},   // the first page redrawn
      {20, 0, 3},   // the page that ends at line 19
      {20, 1, 2},   // one line higher
      {20, 16, 0},  // page up from there stops at the start
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    ArticlePos = StartOfLine(text, c.after);
    PageBack(c.n);
    EXPECT_EQ(ArticlePos, StartOfLine(text, c.expectedLine)) << c.after << "/" << c.n;
  }
}

TEST_F(ViewerTest, PageBackCountsWrappedLines) {
  // A source line of 200 characters makes three display lines.
  std::string text = Lines(5) + std::string(200, 'x') + "\r\n" + Lines(20);
  UseText(text);
  ArticlePos = StartOfLine(text, 18);  // 5 + 1 + 12 source lines above
  PageBack(0);
  // 17 display lines: 12 short lines, the 3 of the long line, 2 short ones before it.
  EXPECT_EQ(ArticlePos, StartOfLine(text, 3));
}

// Loading: the current article of a one-group store over a separator-format
// incoming.nws, opened through the store as the viewer does.
class LoadTest : public ViewerTest {
 protected:
  TempDrive drive;
  std::vector<ArticleEntry> entries;
  GroupEntry group{};
  char spool[16] = "c:\\spool";

  // Writes the articles enclosed in separator lines; places override the true ones.
  void UseArticles(const std::vector<std::string>& articles, std::vector<std::pair<long, long>> places = {}) {
    const std::string separator = "\x01\x01\x01\x01\r\n";
    std::string file = separator;
    std::vector<std::pair<long, long>> truePlaces;
    for (const std::string& a : articles) {
      truePlaces.push_back({long(file.size()), long(a.size())});
      file += a + separator + separator;
    }
    // Each article adds its closing separator and the opening one of the next; after the last
    // article the second is surplus.
    file.resize(file.size() - separator.size());
    WriteFile(drive.Path("spool/incoming.nws"), file);
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    Settings.spool = spool;
    if (places.empty()) places = truePlaces;
    entries.clear();
    for (auto [offset, length] : places)
      entries.push_back(ArticleEntry{const_cast<char*>("x"), const_cast<char*>("author"), 0, offset, length});
    group = GroupEntry{const_cast<char*>("g"), const_cast<char*>("incoming"), int32_t(entries.size()), 0, GROUP_NEWS};
    // Must come before Store is overwritten, or the text file an earlier call left open would be
    // lost with its pointer.
    CloseGroupText();
    Store = GroupStore{};
    Store.area = AreaNews;
    Store.groups = &group;
    Store.groupCount = 1;
    Store.articles = entries.data();
    Store.articleCount = int32_t(entries.size());
    SelectGroup(0);
    SelectArticle(0);
  }
  // The text is closed while Store still knows it. Store is then emptied because its tables are
  // the fixture's own entries and group, which are destroyed with the fixture.
  void TearDown() override {
    CloseGroupText();
    Store = GroupStore{};
    ViewerTest::TearDown();
  }
};

TEST_F(LoadTest, ArticleOpensAtItsBody) {
  std::string article = "Subject: x\r\n\r\n\r\n\r\nBody\r\n";
  UseArticles({article});
  ASSERT_EQ(LoadArticleText(0, 2), 0);
  EXPECT_EQ(std::string(ArticleText), article);
  // All three empty lines after the subject are skipped: 10 + 4 * 2 = 18.
  EXPECT_EQ(ArticlePos, long(article.find("Body")));
  Settings.header = 1;
  ASSERT_EQ(LoadArticleText(0, 2), 0);
  EXPECT_EQ(ArticlePos, 0);
}

TEST_F(LoadTest, BadArticlesShowLoadError) {
  std::string article = "Subject: x\r\nno empty line\r\n";
  std::string other = "Subject: y\r\n\r\nbody\r\n";
  long second = 6 + long(article.size()) + 12;
  struct Case {
    const char* name;
    long offset, length;
  } cases[] = {
      {"no empty line after the headers", 6, long(article.size())},
      {"length beyond the end of the file", 6, 5000},
      {"offset beyond the end of the file", 90000, 10},
      {"negative offset", -5, 10},
      {"not at an article's start", 8, 10},
      {"another article's place", second, long(other.size())},
  };
  for (const Case& c : cases) {
    // The file has two articles but one place is passed, so the store gets a single entry, made
    // with the subject x. The last case points it at a real article whose subject is y.
    UseArticles({article, other}, {{c.offset, c.length}});
    EXPECT_EQ(LoadArticleText(0, 2), -1) << c.name;
    EXPECT_STREQ(ArticleText, "[Load error!]\r\n") << c.name;
    EXPECT_EQ(ArticleLength, 15) << c.name;
  }
}

TEST_F(LoadTest, LongArticleIsCutWithMarker) {
  std::string article = "Subject: x\r\n\r\n" + std::string(70000, 'b');
  UseArticles({article});
  // Cutting is not a failure, so 0 is returned. Of 70014 bytes 65518 remain, since the 17-byte
  // marker counts towards the 65535.
  ASSERT_EQ(LoadArticleText(0, 2), 0);
  ASSERT_EQ(ArticleLength, 65535);
  EXPECT_EQ(std::string(ArticleText + 65535 - 17), "\r\n[Load error!]\r\n");
}

TEST_F(LoadTest, ArticleIsCutToFreeMemoryAboveTheReserve) {
  std::string article = "Subject: x\r\n\r\n" + std::string(2000, 'b');
  UseArticles({article});
  size_t freeBytes = MemFreeBytes();
  // The reserve is set from an int, which could not express a larger budget. The setting below
  // leaves about 600 bytes for an article of 2014.
  if (freeBytes > 0x7FFF0000) GTEST_SKIP() << "budget too large for the reserve setting";
  Settings.reserve = int(freeBytes - 600);
  ASSERT_EQ(LoadArticleText(0, 2), 0);
  EXPECT_LT(ArticleLength, 600);
  EXPECT_EQ(std::string(ArticleText + ArticleLength - 17), "\r\n[Load error!]\r\n");
}

TEST_F(LoadTest, BinaryBytesDoNotStallThePage) {
  std::string article = std::string("Subject: x\r\n\r\nab\0cd\r\n", 21);
  UseArticles({article});
  ASSERT_EQ(LoadArticleText(0, 2), 0);
  char line[84];
  // BreakLine stops at a NUL, so the blank shows that loading replaced it. A NUL left in place
  // would make the next call consume 0, and the page would never advance.
  long n = BreakLine(ArticleText + ArticlePos, line);
  EXPECT_STREQ(line, "ab cd");
  EXPECT_EQ(n, 7);
}

TEST_F(LoadTest, MovesStayInTheGroupAndSkipReadOnes) {
  std::string article = "Subject: x\r\n\r\nb\r\n";
  UseArticles({article, article, article, article});
  entries[1].flags = ARTICLE_READ;
  entries[2].flags = ARTICLE_DELETED;
  // The first argument asks for a test only, the second skips read and deleted articles. The
  // result is 0 if there is an article to go to and 1 if the group has none that way.
  EXPECT_EQ(NextArticle(true, true), 0);
  EXPECT_EQ(Store.currentArticleIndex, 0);  // a test moves nothing
  EXPECT_EQ(NextArticle(false, true), 0);
  EXPECT_EQ(Store.currentArticleIndex, 3);
  EXPECT_EQ(NextArticle(false, false), 1);
  // The refused move left the index at 3. Without skipping, the deleted article 2 is a valid stop.
  EXPECT_EQ(PreviousArticle(false, false), 0);
  EXPECT_EQ(Store.currentArticleIndex, 2);
  EXPECT_EQ(PreviousArticle(false, true), 0);
  EXPECT_EQ(Store.currentArticleIndex, 0);
  EXPECT_EQ(PreviousArticle(true, false), 1);
}

}  // namespace
