// The list engine in one process: line tables built from an in-memory store
// (threads, counts, status texts, grey lines), the page geometry, the
// navigation commands, what a bar move or a scroll redraws, the key table and
// the marking of runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keyscript.h"
#include "kit/screen/transcript.h"
#include "reader/reading/listcmds.h"
#include "reader/reading/lists.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"
#include "tests/reader/geometry.h"
#include "tests/support/e2e.h"

namespace {

// Drives the list engine on a store filled by hand instead of from disk. Article and Group
// literals go through UseGroups into the global Store, the Build functions turn them into line
// tables, ListCommand moves the Cursor and answers with a redraw code, and DrawList paints by that
// code. Results are read back from the tables, the Cursor, the transcript and the pixels. Store,
// Settings, Cursor and the list states are global, so a test that loops over cases frees the
// lines, articles and groups before it fills the store again.
struct Article {
  std::string subject;
  int flags = 0;
  std::string author = "Ann";
};

struct Group {
  std::string name;
  int flags;
  std::vector<Article> articles;
};

// The articles share one subject, so they fall into a single line while threading is on. count
// must not be negative, because the cast would make it huge.
std::vector<Article> Many(const std::string& subject, int count, int flags = 0) {
  return std::vector<Article>(size_t(count), Article{subject, flags});
}

class ListsTest : public ::testing::Test {
 public:
  // Holds the transcript and the key script, so the files of one test do not mix with those of
  // another.
  TempDrive drive;

  void SetUp() override {
    setenv("TVK_DISPLAY", "headless", 1);
    // The variables are set before TranscriptRestart so that the restart finds the new path.
    setenv("TVK_TRANSCRIPT", drive.Path("transcript").c_str(), 1);
    TranscriptRestart();
    // Set anew for every test because some of them change the geometry, the grey setting or
    // threading.
    UseDefaultGeometry();
    // This value turns up again as a bit in the flags of grey lines, so the expected tables
    // contain 0x40.
    Settings.grey = 0x40;
    Settings.thread = 1;
    ResetStore();
    ResetListStates();
    // Set after ResetStore so that the reset cannot overwrite it.
    Store.area = AreaNews;
  }

  void TearDown() override {
    // The lists are freed while Store and the list states still refer to them; the reset comes
    // afterwards.
    FreeListLines();
    FreeArticles();
    FreeGroups();
    ResetStore();
    TranscriptRestart();
    // Only the key test sets this variable; it is cleared here so that a test that stops early
    // leaves no script behind for the next.
    unsetenv("TVK_KEYS");
  }

  // Puts the groups into the store as a load would; group 0 becomes current.
  void UseGroups(const std::vector<Group>& groups) {
    // The articles of all groups lie in one array, so their total is needed before the array is
    // allocated.
    int32_t total = 0;
    for (const Group& g : groups) total += int32_t(g.articles.size());
    Store.groupCount = Store.groupCapacity = int32_t(groups.size());
    // Arrays and strings come from MemAlloc and MemStrDup because the reader's own Free functions
    // release them.
    Store.groups = static_cast<GroupEntry*>(MemAlloc(groups.size() * sizeof(GroupEntry)));
    Store.articleCount = Store.articleCapacity = total;
    Store.articles = total ? static_cast<ArticleEntry*>(MemAlloc(size_t(total) * sizeof(ArticleEntry))) : nullptr;
    // The index where the next group's articles start. Groups of 3, 2, 2 and 1000 articles start
    // at 0, 3, 5 and 7.
    int32_t next = 0;
    for (size_t g = 0; g < groups.size(); g++) {
      Store.groups[g] = {MemStrDup(groups[g].name.c_str()), MemStrDup("incoming"), int32_t(groups[g].articles.size()),
                         next, groups[g].flags};
      for (const Article& a : groups[g].articles)
        Store.articles[next++] = {MemStrDup(a.subject.c_str()), MemStrDup(a.author.c_str()), a.flags, 0, 10};
    }
    // In the folder area this makes folder 0 the one whose articles are in memory; the others have
    // only their counts.
    Store.loadedFolder = 0;
    // Needs at least one group, so callers must not pass an empty list.
    SelectGroup(0);
  }

  void UseArticles(const std::vector<Article>& articles) { UseGroups({{"alt.test", GROUP_NEWS, articles}}); }

  // The text is copied, so a Line stays valid after FreeListLines, and the defaulted comparison
  // lets whole tables be compared at once.
  struct Line {
    std::string text;
    int flags;
    int item;
    bool operator==(const Line&) const = default;
  };

  static std::vector<Line> Lines(const ListState& state) {
    std::vector<Line> lines;
    for (int32_t i = 0; i < state.count; i++)
      lines.push_back({state.lines[i].text, state.lines[i].flags, int(state.lines[i].item)});
    return lines;
  }

  // A list of count articles, drawn once with the bar on line selected and
  // the page starting at top.
  void DrawnList(int count, int32_t selected, int32_t top) {
    UseArticles(Many("Subject", count));
    // The subjects are all equal; with threading on, the list would shrink to a single line.
    Settings.thread = 0;
    BuildArticleLines();
    // Set after the build, which chooses a selection itself. List state and Cursor both hold the
    // position and must agree.
    ArticleListState.selected = Cursor.selected = selected;
    ArticleListState.top = Cursor.top = top;
    // Called for its side effect: it works out Cursor.lineLimit from the settings, which the page
    // size depends on.
    CentreTop(-1);
    DrawList(&ArticleListState, LIST_REDRAW);
  }

  // The transcript's "text" events since the given size, as "x,y,text".
  std::vector<std::string> TextsSince(size_t from) {
    std::vector<std::string> texts;
    // from must come from an earlier TranscriptSize of the same transcript; substr throws if it
    // lies past the end.
    std::string all = ReadFile(drive.Path("transcript")).substr(from);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      // If the last line has no line end, end is npos and the length is cut to what is left.
      std::string line = all.substr(start, end - start);
      // rfind from position 0 tests only the start of the line, so "text" further on does not
      // count.
      if (line.rfind("text\t", 0) == 0) {
        std::string rest = line.substr(5);
        // Fields are parted by tabs in the transcript; the event for x 0, y 11 and text " 1"
        // becomes "0,11, 1".
        for (char& c : rest)
          if (c == '\t') c = ',';
        texts.push_back(rest);
      }
      // npos + 1 wraps to 0, which would start the loop over from the beginning.
      if (end == std::string::npos) break;
      start = end + 1;
    }
    return texts;
  }
  size_t TranscriptSize() { return ReadFile(drive.Path("transcript")).size(); }

  // Ink pixels of the row at y between x1 and x2.
  static int InkInRow(int y, int x1, int x2) {
    // Both ends count, so the range from 600 to 639 gives 40 when the bar fills it.
    int ink = 0;
    for (int x = x1; x <= x2; x++) ink += GetPixel(x, y);
    return ink;
  }
};

using Line = ListsTest::Line;

TEST_F(ListsTest, ArticleLinesForThreadsAndStatus) {
  const int R = ARTICLE_READ, D = ARTICLE_DELETED, F = ARTICLE_FILED, O = ARTICLE_OWN;
  // A line without unread articles carries two bits: the grey setting, 0x40, and the mark 0x80,
  // which does not depend on the setting.
  const int GREY = 0x40 | 0x80;
  struct Case {
    const char* name;
    std::vector<Article> articles;
    int thread;
    // Text, flags and the index of the article that the line stands for. In the second case the
    // first two articles are read, so the line shows " 2" unread and stands for article 2.
    std::vector<Line> lines;
  } cases[] = {
      {"120 unread in one thread stop at 99", Many("Big", 120), 1, {{"99", 0, 0}}},
      {"first read, third unread: the third is the line's article",
       {{"Talk", R}, {"Re: Talk", R}, {"Re: Talk"}, {"Re: Talk"}},
       1,
       {{" 2", 0, 2}}},
      {"a thread of read, deleted and filed articles stays grey",
       {{"Talk", D}, {"Re: Talk", R}, {"Re: Talk", F}},
       1,
       {{"DL", GREY, 0}}},
      {"status letters of single lines",
       {{"A", D | R}, {"B", F | R}, {"C", R}, {"D", O}},
       0,
       {{"DL", GREY, 0}, {"FD", GREY, 1}, {"--", GREY, 2}, {" 1", 0, 3}}},
      {"articles are compared with the line's first article, not the one before",
       {{"Meeting tomorrow"}, {"Meeting"}, {"Meeting today"}},
       1,
       {{" 2", 0, 0}, {" 1", 0, 2}}},
      {"threading off gives a line per article", {{"X"}, {"Re: X"}}, 0, {{" 1", 0, 0}, {" 1", 0, 1}}},
      {"other threads start their own lines", {{"X"}, {"Y"}, {"Re: X"}}, 1, {{" 1", 0, 0}, {" 1", 0, 1}, {" 1", 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseArticles(c.articles);
    Settings.thread = c.thread;
    BuildArticleLines();
    EXPECT_EQ(Lines(ArticleListState), c.lines);
    // The next UseArticles overwrites the pointers in Store, so this case's memory must go first.
    FreeListLines();
    FreeArticles();
    FreeGroups();
  }
}

TEST_F(ListsTest, GreySettingOffLeavesOnlyTheNoUnreadMark) {
  Settings.grey = 0;
  UseGroups({{"g", GROUP_NEWS, {{"A", ARTICLE_READ}}}});
  BuildArticleLines();
  // Only 0x80 is left of the two bits. The group line below has no such mark, so its flags drop to
  // 0.
  EXPECT_EQ(Lines(ArticleListState), (std::vector<Line>{{"--", 0x80, 0}}));
  FreeListLines();
  BuildGroupLines();
  EXPECT_EQ(Lines(GroupListState), (std::vector<Line>{{"  ---/1  ", 0, 0}}));
}

TEST_F(ListsTest, ArticleSelectionFollowsTheCurrentArticle) {
  // Five articles of one thread, then another subject; the bar was on the
  // third article while threading was off.
  std::vector<Article> articles = Many("Talk", 5, ARTICLE_READ);
  // Unread and of another subject, so the table gets a second line, whose item is 5.
  articles.push_back({"Other"});
  UseArticles(articles);
  // Article 2 is the item of neither line: the thread's line has 0 and the next has 5. The bar
  // goes to the first line at or after it.
  SelectArticle(2);
  BuildArticleLines();
  EXPECT_EQ(ArticleListState.count, 2);
  EXPECT_EQ(ArticleListState.selected, 1);  // the line after the thread whose item is 0
  FreeListLines();
  // Without a current article the remembered selection counts, kept inside the table.
  ForgetArticle();
  // Past the end on purpose: with two lines, 7 is brought back to 1.
  ArticleListState.selected = 7;
  BuildArticleLines();
  EXPECT_EQ(ArticleListState.selected, 1);
}

TEST_F(ListsTest, GroupLinesShowCountsMarksAndGrey) {
  const int R = ARTICLE_READ, D = ARTICLE_DELETED;
  UseGroups({
      {"inbox", GROUP_MAIL, {{"a"}, {"b", R}, {"c"}}},
      {"all.read", GROUP_NEWS, {{"a", R}, {"b", R}}},
      {"all.deleted", GROUP_NEWS, {{"a", D}, {"b", D | R}}},
      {"big", GROUP_NEWS, Many("x", 1000)},
  });
  // Three articles, one of them read, leave two.
  EXPECT_EQ(UnreadCount(0), 2);
  // A group with nothing but deleted articles gives -1, not 0, which keeps it apart from a group
  // that is read through. The table below shows the two differently: "0/2" without grey against a
  // grey "---/2".
  EXPECT_EQ(UnreadCount(2), -1);
  BuildGroupLines();
  EXPECT_EQ(
      Lines(GroupListState),
      (std::vector<Line>{{"M   2/3  ", 0, 0}, {"  ---/2  ", 0x40, 1}, {"    0/2  ", 0, 2}, {"  1000/1000", 0, 3}}));
}

TEST_F(ListsTest, FolderLinesCountFoldersThatAreNotLoaded) {
  Store.area = AreaFolders;
  UseGroups(
      {{"Loaded", GROUP_NEWS, {{"a", ARTICLE_READ}, {"b"}}}, {"Other", GROUP_NEWS, {}}, {"Empty", GROUP_NEWS, {}}});
  // The second folder's articles are on disk only: its count comes from the folder list.
  Store.groups[1].count = 4;
  // The changed index shows as the "*" in the first column. The folder that is not loaded counts
  // as wholly unread, 4/4, and the empty one is grey with 0/0.
  Store.groups[0].flags |= GROUP_INDEX_CHANGED;
  BuildGroupLines();
  EXPECT_EQ(Lines(GroupListState),
            (std::vector<Line>{{"*   1/2  ", 0, 0}, {"    4/4  ", 0, 1}, {"    0/0  ", 0x40, 2}}));
}

TEST_F(ListsTest, PageGeometryFromTheSettings) {
  struct Case {
    const char* name;
    int topgap, bottomgap, height, pitch;
    // In these rows limit is the largest topgap + k * pitch below height - bottomgap, and perPage
    // is k, but at least 1. By default 11 + 17 * 10 = 181 lies below 188 and 191 does not. At
    // height 192 the bound is 181 itself, so 181 no longer fits and 16 lines remain.
    int limit, perPage;
  } cases[] = {
      {"default geometry, 8x8 font", 11, 11, 199, 10, 181, 17},
      {"10x11 font", 11, 11, 199, 13, 180, 13},
      {"16x12 font", 11, 11, 199, 14, 179, 12},
      {"a screen one pixel lower keeps 17 lines", 11, 11, 193, 10, 181, 17},
      {"one pixel less drops the last line", 11, 11, 192, 10, 171, 16},
      {"a pitch of 0 (negative linegap) counts as 1 and ends", 11, 11, 199, 0, 187, 176},
      {"no room for a line still gives a page of one", 100, 100, 199, 10, 90, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings.topgap = c.topgap;
    Settings.bottomgap = c.bottomgap;
    Settings.height = c.height;
    Settings.pitch = c.pitch;
    // -1 names no line to centre: the call returns 0 and only the limit is of interest.
    EXPECT_EQ(CentreTop(-1), 0);
    EXPECT_EQ(Cursor.lineLimit, c.limit);
    EXPECT_EQ(LinesPerPage(), c.perPage);
  }
  // The last case left a page of one line; the checks below need the page of 17.
  Settings.topgap = Settings.bottomgap = 11;
  Settings.height = 199;
  Settings.pitch = 10;
  // The line wanted goes half a page, 8 lines, below the top, and the top stops at 0: 8 gives 0, 9
  // gives 1 and 20 gives 12.
  EXPECT_EQ(CentreTop(3), 0);
  EXPECT_EQ(CentreTop(8), 0);
  EXPECT_EQ(CentreTop(9), 1);
  EXPECT_EQ(CentreTop(20), 12);
}

TEST_F(ListsTest, NavigationCommands) {
  struct Case {
    const char* name;
    int32_t selected, top;
    int command;
    // What ListCommand writes over the command: how the screen has to be redrawn.
    int redraw;
    // For the two scroll codes newTop is still the old top. A line up from 16 selects 15 but
    // leaves top at 16, since DrawList moves it when it scrolls.
    int32_t newSelected, newTop;
  } cases[] = {
      {"page down moves by 16", 0, 0, LIST_PAGE_DOWN, LIST_REDRAW, 16, 16},
      {"page up moves by 16", 20, 16, LIST_PAGE_UP, LIST_REDRAW, 4, 0},
      {"page up at the top page moves the bar to line 0", 5, 0, LIST_PAGE_UP, LIST_MOVE_BAR, 0, 0},
      {"page up on line 0 does nothing", 0, 0, LIST_PAGE_UP, LIST_NOTHING, 0, 0},
      {"page down stops at the last line", 30, 25, LIST_PAGE_DOWN, LIST_REDRAW, 39, 35},
      {"page down on the last line does nothing", 39, 39, LIST_PAGE_DOWN, LIST_NOTHING, 39, 39},
      {"End puts the last line alone at the top", 3, 0, LIST_LAST, LIST_REDRAW, 39, 39},
      {"End with the last line on the page moves the bar", 25, 23, LIST_LAST, LIST_MOVE_BAR, 39, 23},
      {"Home redraws from line 0", 39, 39, LIST_FIRST, LIST_REDRAW, 0, 0},
      {"Home on the first page moves the bar", 5, 0, LIST_FIRST, LIST_MOVE_BAR, 0, 0},
      {"Home on line 0 does nothing", 0, 0, LIST_FIRST, LIST_NOTHING, 0, 0},
      {"line up inside the page", 5, 0, LIST_LINE_UP, LIST_MOVE_BAR, 4, 0},
      {"line up from the top line scrolls", 16, 16, LIST_LINE_UP, LIST_SCROLL_DOWN, 15, 16},
      {"line up on line 0 does nothing", 0, 0, LIST_LINE_UP, LIST_NOTHING, 0, 0},
      {"line down inside the page", 5, 0, LIST_LINE_DOWN, LIST_MOVE_BAR, 6, 0},
      {"line down from the last visible line scrolls", 16, 0, LIST_LINE_DOWN, LIST_SCROLL_UP, 17, 0},
      {"line down on the last line does nothing", 39, 39, LIST_LINE_DOWN, LIST_NOTHING, 39, 39},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drawing sets Cursor.lastVisible, which tells a move inside the page from a scroll, so every
    // case starts from a drawn list.
    DrawnList(40, c.selected, c.top);
    // ListCommand changes its argument, and the case is const.
    int command = c.command;
    EXPECT_EQ(ListCommand(&ArticleListState, &command), 0);
    EXPECT_EQ(command, c.redraw);
    EXPECT_EQ(Cursor.selected, c.newSelected);
    EXPECT_EQ(Cursor.top, c.newTop);
    FreeListLines();
    FreeArticles();
    FreeGroups();
  }
}

TEST_F(ListsTest, EndThenHomeDrawsOnlyWhatIsOnThePage) {
  DrawnList(40, 3, 0);
  int command = LIST_LAST;
  ListCommand(&ArticleListState, &command);
  // Taken between the command and the drawing, so that only this redraw's texts are counted.
  size_t mark = TranscriptSize();
  DrawList(&ArticleListState, command);
  // Line 39 alone: its status, author and subject at the top of the page.
  EXPECT_EQ(TextsSince(mark), (std::vector<std::string>{"0,11, 1", "24,11,Ann", "213,11,Subject"}));
  EXPECT_EQ(Cursor.lastVisible, 39);
  // y 21 is the second slot, 11 + 10. It must be blank now, so the lines drawn there earlier have
  // been wiped.
  EXPECT_EQ(InkInRow(21, 0, 639), 0);
  command = LIST_FIRST;
  ListCommand(&ArticleListState, &command);
  mark = TranscriptSize();
  DrawList(&ArticleListState, command);
  // A full page of 17 lines with status, author and subject for each: 51 texts.
  EXPECT_EQ(TextsSince(mark).size(), 17u * 3);
  EXPECT_EQ(Cursor.lastVisible, 16);
}

TEST_F(ListsTest, BarMovesAndScrollsRedrawOnlyTheNewLine) {
  DrawnList(40, 15, 0);
  // The bar is an inverted band: ink right of the text on the selected line only.
  EXPECT_EQ(InkInRow(11 + 15 * 10, 600, 639), 40);
  // The neighbouring line has its text further left, so this stretch is empty unless the bar is on
  // it.
  EXPECT_EQ(InkInRow(11 + 14 * 10, 600, 639), 0);
  int command = LIST_LINE_DOWN;
  ListCommand(&ArticleListState, &command);
  size_t mark = TranscriptSize();
  DrawList(&ArticleListState, command);
  EXPECT_EQ(TextsSince(mark), (std::vector<std::string>{"0,171, 1", "24,171,Ann", "213,171,Subject"}));
  EXPECT_EQ(InkInRow(171, 600, 639), 40);
  EXPECT_EQ(InkInRow(161, 600, 639), 0);
  // One further line down scrolls the page: the new line is drawn at the bottom slot.
  command = LIST_LINE_DOWN;
  ListCommand(&ArticleListState, &command);
  ASSERT_EQ(command, LIST_SCROLL_UP);
  mark = TranscriptSize();
  DrawList(&ArticleListState, command);
  EXPECT_EQ(TextsSince(mark), (std::vector<std::string>{"0,171, 1", "24,171,Ann", "213,171,Subject"}));
  EXPECT_EQ(Cursor.top, 1);
  EXPECT_EQ(Cursor.lastVisible, 17);
  EXPECT_EQ(InkInRow(171, 600, 639), 40);
  EXPECT_EQ(InkInRow(161, 600, 639), 0);
  // And back up past the top scrolls the other way.
  for (int i = 0; i < 17; i++) {
    command = LIST_LINE_UP;
    ListCommand(&ArticleListState, &command);
    DrawList(&ArticleListState, command);
  }
  EXPECT_EQ(Cursor.selected, 0);
  EXPECT_EQ(Cursor.top, 0);
  EXPECT_EQ(InkInRow(11, 600, 639), 40);
  EXPECT_EQ(InkInRow(171, 600, 639), 0);
}

TEST_F(ListsTest, GreyLinesAreLighterAndKeepTheirText) {
  const unsigned char pattern[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};  // as at start-up
  // Set by the test itself, since SetUp does not choose a fill pattern.
  SetFillPattern(pattern);
  UseArticles({{"Read one", ARTICLE_READ}, {"Unread one"}});
  Settings.thread = 0;
  BuildArticleLines();
  ArticleListState.selected = Cursor.selected = 1;
  ArticleListState.top = Cursor.top = 0;
  CentreTop(-1);
  auto lineInk = [] {
    int ink = 0;
    for (int y = 11; y <= 19; y++)
      for (int x = 0; x < 400; x++) ink += GetPixel(x, y);
    return ink;
  };
  DrawList(&ArticleListState, LIST_REDRAW);
  int grey = lineInk();
  // The same line is drawn again without the grey flag, so the two counts differ only by the
  // greying.
  ArticleListState.lines[0].flags &= ~LINE_GREY;
  DrawList(&ArticleListState, LIST_REDRAW);
  int plain = lineInk();
  // Together the bounds ask for more than half but less than nine tenths of the plain ink: wiped
  // text fails the first, an untouched line the second.
  EXPECT_GT(grey, plain / 2) << "the text stays";
  EXPECT_LT(grey * 10, plain * 9) << "plainly lighter";
}

TEST_F(ListsTest, KeysMapByListAndArea) {
  struct Case {
    const char* key;
    int kind;
    int area;
    int command;
  } cases[] = {
      {"KP8", KIND_ARTICLES, AreaFolders, LIST_MOVE_UP},   {"Up", KIND_ARTICLES, AreaFolders, LIST_LINE_UP},
      {"KP2", KIND_GROUPS, AreaNews, LIST_MOVE_DOWN},      {"F4", KIND_GROUPS, AreaNews, LIST_CATCH_UP},
      {"F4", KIND_ARTICLES, AreaFolders, LIST_DELETE},     {"d", KIND_GROUPS, AreaNews, LIST_DELETE},
      {"F8", KIND_GROUPS, AreaNews, LIST_DELETE_READ},     {"F8", KIND_ARTICLES, AreaNews, LIST_NOTHING},
      {"F8", KIND_GROUPS, AreaFolders, LIST_NOTHING},      {"K", KIND_ARTICLES, AreaNews, LIST_KILL_SUBJECT},
      {"a", KIND_ARTICLES, AreaReplies, LIST_NOTHING},     {"t", KIND_GROUPS, AreaNews, LIST_NOTHING},
      {"F2", KIND_ARTICLES, AreaNews, LIST_THREAD},        {"Left", KIND_GROUPS, AreaNews, LIST_LINE_UP},
      {"Right", KIND_ARTICLES, AreaNews, LIST_NEXT_GROUP}, {"Enter", KIND_GROUPS, AreaNews, LIST_CHOOSE},
      {"Space", KIND_GROUPS, AreaFolders, LIST_LINE_DOWN},  // the group has no articles
      {"Enter", KIND_ARTICLES, AreaNews, LIST_LINE_DOWN},   // the article list is empty
      {"-", KIND_GROUPS, AreaNews, LIST_PAGE_UP},          {"=", KIND_ARTICLES, AreaNews, LIST_PAGE_DOWN},
      {"Zoom", KIND_GROUPS, AreaNews, LIST_ZOOM},          {"Special", KIND_ARTICLES, AreaNews, LIST_LEAVE},
      {"q", KIND_ARTICLES, AreaNews, LIST_LEAVE},
  };
  // Two groups, so that Enter and Space can be tried on one with an article and on one without.
  UseGroups({{"with", GROUP_NEWS, {{"a"}}}, {"without", GROUP_NEWS, {}}});
  std::string script;
  // One script holds the keys of all cases in table order, and the loop below takes one key per
  // call. Both loops must run in the same order.
  for (const Case& c : cases) script += std::string(c.key) + "\n";
  WriteFile(drive.Path("keys"), script);
  setenv("TVK_KEYS", drive.Path("keys").c_str(), 1);
  KeyScriptRestart();
  // Only the count differs. The line pointers are null, so these states serve for mapping keys and
  // must not be drawn.
  ListState empty = {0, 0, 0, nullptr};
  ListState one = {0, 0, 1, nullptr};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    Store.area = c.area;
    bool noArticles = c.area == AreaFolders && c.kind == KIND_GROUPS;
    // Group 1 is the one without articles, where choosing falls back to a line down.
    SelectGroup(noArticles ? 1 : 0);
    bool emptyList = c.kind == KIND_ARTICLES && std::string(c.key) == "Enter";
    Cursor.kind = c.kind;
    Cursor.state = emptyList ? &empty : &one;
    // None of the cases expects this value, so a call that leaves command unset is noticed.
    int command = -5;
    int r = ListKeyCommand(&command);
    EXPECT_EQ(command, c.command);
    // The return value tells the caller what to do next: -1 to leave the list, 1 to open what is
    // chosen, 0 to stay.
    EXPECT_EQ(r, c.command == LIST_LEAVE ? -1 : c.command == LIST_CHOOSE ? 1 : 0);
  }
  // Cursor is global and points at the local states, so it is detached before they go out of
  // scope.
  Cursor.kind = KIND_NONE;
  Cursor.state = nullptr;
}

TEST_F(ListsTest, MarkingARunCoversTheThreadOnBothSides) {
  const int R = ARTICLE_READ, D = ARTICLE_DELETED, F = ARTICLE_FILED, O = ARTICLE_OWN;
  struct Case {
    const char* name;
    int command;
    int thread;
    int32_t line;
    // Flags of the four articles. In the first case the line's item is article 2, and the command
    // must reach back to 0 and 1 as well; article 3 has another subject and keeps its flag.
    std::vector<int> before, after;
  } cases[] = {
      // The thread's line stands for its third article, its first unread one.
      {"unread clears read, filed and deleted on the whole thread",
       LIST_UNREAD,
       1,
       0,
       {R, D | R | F, O, R},
       {0, 0, O, R}},
      {"delete without threading takes the article alone", LIST_DELETE, 0, 2, {0, 0, 0, 0}, {0, 0, D, 0}},
      {"delete with threading takes the thread", LIST_DELETE, 1, 0, {0, R, 0, 0}, {D, R | D, D, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Article> articles;
    // Three articles of one thread and a stranger, which shows where the run ends.
    const char* subjects[] = {"Talk", "Re: Talk", "Re: Talk", "Else"};
    for (size_t i = 0; i < 4; i++) articles.push_back({subjects[i], c.before[i]});
    UseArticles(articles);
    Settings.thread = c.thread;
    BuildArticleLines();
    // As RunList leaves it: the bar on the line, its article current.
    Cursor.selected = ArticleListState.selected = c.line;
    Cursor.top = 0;
    // Set by hand because nothing is drawn in this test.
    Cursor.lastVisible = ArticleListState.count - 1;
    SelectArticle(ArticleListState.lines[c.line].item);
    int command = c.command;
    // -2 together with LIST_REBUILD says that the line table no longer fits the flags and has to
    // be built again.
    EXPECT_EQ(ListCommand(&ArticleListState, &command), -2);
    EXPECT_EQ(command, LIST_REBUILD);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(Store.articles[i].flags, c.after[i]) << i;
    EXPECT_TRUE(Store.dirty);
    EXPECT_TRUE(Store.groups[0].flags & GROUP_INDEX_CHANGED);
    // With no current article, the next build goes by the remembered selection, which has already
    // moved one line on.
    EXPECT_EQ(Store.currentArticle, nullptr);
    EXPECT_EQ(Cursor.selected, c.line + 1);
    FreeListLines();
    FreeArticles();
    FreeGroups();
    // Cleared so that the next case proves that its own command sets it.
    Store.dirty = false;
  }
}

TEST_F(ListsTest, MarkingWithoutAChangeOnlyMovesTheBar) {
  // The first article is deleted already, so deleting it again alters no flag and the store stays
  // clean, but the bar still moves on.
  UseArticles({{"A", ARTICLE_DELETED}, {"B"}});
  Settings.thread = 0;
  SelectArticle(0);
  BuildArticleLines();
  Cursor.selected = Cursor.top = 0;
  Cursor.lastVisible = 1;
  int command = LIST_DELETE;
  EXPECT_EQ(ListCommand(&ArticleListState, &command), 0);
  EXPECT_EQ(command, LIST_MOVE_BAR);
  EXPECT_EQ(Cursor.selected, 1);
  EXPECT_FALSE(Store.dirty);
  // An empty list marks nothing and reads no line.
  FreeListLines();
  ForgetArticle();
  // The null line pointer makes a command that reads a line of the empty list crash instead of
  // passing unnoticed.
  ListState empty = {0, 0, 0, nullptr};
  Cursor.kind = KIND_ARTICLES;
  Cursor.state = &empty;
  for (int c : {LIST_DELETE, LIST_UNREAD, LIST_LINE_DOWN, LIST_LAST, LIST_PAGE_DOWN}) {
    command = c;
    EXPECT_EQ(ListCommand(&empty, &command), 0) << c;
    EXPECT_EQ(command, LIST_NOTHING) << c;
  }
  // Takes the pointer to the local state out of the global Cursor before the test returns.
  Cursor.kind = KIND_NONE;
  Cursor.state = nullptr;
}

}  // namespace
