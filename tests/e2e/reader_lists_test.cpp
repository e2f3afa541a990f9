// The list screens run for real: spools indexed by tvkix, tvk driven headless
// by a key script, the transcript's texts and key labels checked, and the
// index and text files tvk leaves compared byte for byte with what the marks
// made in the lists must give.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/reader_run.h"
#include "tests/support/spool_model.h"

namespace {

std::string Crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
    out += c;
  }
  return out;
}

std::string Mail(const std::string& from, const std::string& subject) {
  return Crlf("From " + from + " Mon Mar  3 09:00:00 2003\nFrom: " + from + "\nSubject: " + subject + "\n\nText of " +
              subject + ".\n");
}

std::string News(const std::string& from, const std::string& subject) {
  return Crlf("Path: news!x\nFrom: " + from + "\nSubject: " + subject + "\n\nBody of " + subject + ".\n");
}

struct TvkRun : ReaderRun {
  // Positions where the text was drawn, as "x,y".
  std::vector<std::string> Drawn(const std::string& text) const {
    std::vector<std::string> at;
    for (const auto& e : Events("text"))
      if (e.size() >= 4 && e[3] == text) at.push_back(e[1] + "," + e[2]);
    return at;
  }
  bool WasDrawn(const std::string& text, const std::string& at) const {
    for (const std::string& p : Drawn(text))
      if (p == at) return true;
    return false;
  }
  std::vector<std::string> Titles() const {
    std::vector<std::string> titles;
    for (const auto& e : Events("title"))
      if (e.size() >= 2) titles.push_back(e[1]);
    return titles;
  }
  // Key label lines, each as its ten labels joined by '|' (blanks trimmed).
  std::vector<std::string> Labels() const {
    std::vector<std::string> all;
    for (const auto& e : Events("keys")) {
      std::string joined;
      for (size_t i = 1; i < e.size(); i++) {
        std::string label = e[i];
        while (!label.empty() && label.back() == ' ') label.pop_back();
        joined += (i > 1 ? "|" : "") + label;
      }
      all.push_back(joined);
    }
    return all;
  }
  bool ShowedLabels(const std::string& labels) const { return ShowedLabelsInOrder({labels}); }
  bool ShowedLabelsInOrder(const std::vector<std::string>& wanted) const {
    size_t next = 0;
    for (const std::string& l : Labels())
      if (next < wanted.size() && l == wanted[next]) next++;
    return next == wanted.size();
  }
  // The titles from the first group list on.
  std::vector<std::string> TitlesFromGroupList() const {
    std::vector<std::string> titles = Titles();
    size_t first = 0;
    while (first < titles.size() && titles[first] != "Select Group") first++;
    return std::vector<std::string>(titles.begin() + long(first), titles.end());
  }
};

const char* const kGroupKeysMail = "Select||UnRead|CatchUp|Mail|Save|EditSub|DelRead|Import|Exit";
const char* const kGroupKeysNews = "Select||UnRead|CatchUp|Post|Save|EditSub|DelRead|Import|Exit";
const char* const kArticleKeysThreaded = "Select|UnThrd|UnRead|CatchUp|Reply|Save|||Import|Exit";
const char* const kArticleKeysFlat = "Select|Thread|UnRead|CatchUp|Reply|Save|||Import|Exit";

// The spool of every test, in tva order after tvkix:
//   0 Hello, 1 Re: Hello, 2 Other              mail group ann@example.org
//   3 Topic, 4 Re: Topic, 5 Re: Topic, 6 Else  alt.a
//   7 Zed, 8 Yak                               comp.b
struct ReaderLists : ::testing::Test {
  TempDrive drive;
  Files before;

  void SetUp() override { Index(false); }

  void Configure(bool delreadnews) {
    drive.WriteConfig(std::string("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n") +
                      "delreadnews=" + (delreadnews ? "1" : "0") + "\r\n");
  }

  void Index(bool delreadnews) {
    Configure(delreadnews);
    MakeDir(drive.Path("sp"));
    WriteFile(Spool("incoming.mai"), Mail("bob@x", "Hello") + Mail("cy@x", "Re: Hello") + Mail("dee@x", "Other"));
    std::string nws, idx;
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> news = {
        {"alt.a", {{"p@x", "Topic"}, {"q@x", "Re: Topic"}, {"r@x", "Re: Topic"}, {"s@x", "Else"}}},
        {"comp.b", {{"t@x", "Zed"}, {"u@x", "Yak"}}},
    };
    for (const auto& [group, articles] : news) {
      char line[64];
      snprintf(line, sizeof line, "N %08zu %s\r\n", nws.size() + kSep.size(), group.c_str());
      idx += line;
      for (const auto& [from, subject] : articles) nws += kSep + News(from, subject) + kSep;
    }
    WriteFile(Spool("incoming.nws"), nws);
    WriteFile(Spool("incoming.idx"), idx);
    RunResult r = RunProgram("tvkix", {}, drive);
    ASSERT_EQ(r.status, 0) << r.err;
    before = SpoolFiles();
    ASSERT_EQ(ReadIndex(before["incoming.tvg"], before["incoming.tva"]).records.size(), 9u);
  }

  std::string Spool(const std::string& name) const { return drive.Path("sp/" + name); }

  Files SpoolFiles() const {
    Files files;
    for (const char* name : kSpoolNames)
      if (FileExists(Spool(name))) files[name] = ReadFile(Spool(name));
    return files;
  }

  TvkRun Tvk(const std::string& keys) {
    TvkRun run{RunReader(drive, keys)};
    EXPECT_EQ(run.result.status, 0) << run.result.err;
    EXPECT_TRUE(run.Events("box").empty()) << "a message box was shown";
    return run;
  }

  void ExpectSpool(const std::vector<int>& flags, bool delreadnews = false) {
    EXPECT_EQ(SpoolFiles(), ExpectedSpool(before, flags, delreadnews));
    for (const std::string& name : ListDir(drive.root)) EXPECT_NE(name.rfind("tvk_", 0), 0u) << name;
  }
};

TEST_F(ReaderLists, GroupListColumnsLabelsAndCounts) {
  TvkRun run = Tvk("Down Esc Q");
  EXPECT_EQ(run.Titles()[1], "Select Group");
  EXPECT_TRUE(run.WasDrawn("M   3/3  ", "0,11"));
  EXPECT_TRUE(run.WasDrawn("ann@example.org", "88,11"));
  EXPECT_TRUE(run.WasDrawn("    4/4  ", "0,21"));
  EXPECT_TRUE(run.WasDrawn("alt.a", "88,21"));
  EXPECT_TRUE(run.WasDrawn("comp.b", "88,31"));
  // F5 follows the selection: a mail group first, then a news group.
  EXPECT_TRUE(run.ShowedLabelsInOrder({kGroupKeysMail, kGroupKeysNews}));
  EXPECT_EQ(SpoolFiles(), before);  // nothing changed, nothing written
}

TEST_F(ReaderLists, ArticleListColumnsThreadingZoomAndGroupMoves) {
  // alt.a threaded, flat, zoomed; then Right to comp.b, Right again (the last
  // group: nothing), Left twice back to the mail group.
  TvkRun run = Tvk("Down Enter T Zoom T Right Right Left Left Esc Esc Q");
  EXPECT_TRUE(run.ShowedLabels(kArticleKeysThreaded));
  EXPECT_TRUE(run.ShowedLabels(kArticleKeysFlat));
  // Threaded: the Topic thread's three unread articles on one line.
  EXPECT_TRUE(run.WasDrawn(" 3", "0,11"));
  EXPECT_TRUE(run.WasDrawn("p@x", "24,11"));
  EXPECT_TRUE(run.WasDrawn("Topic", "213,11"));
  EXPECT_TRUE(run.WasDrawn("Else", "213,21"));
  // Flat: one line per article.
  EXPECT_TRUE(run.WasDrawn("Re: Topic", "213,31"));
  // Zoomed to the 10x11 font: pitch 13, author after "99 " of 10-pixel cells.
  EXPECT_TRUE(run.WasDrawn("q@x", "30,24"));
  EXPECT_EQ(run.Titles(),
            (std::vector<std::string>{"Tolvek - Version 4.3b2", "Select Group", "alt.a", "alt.a", "alt.a", "alt.a",
                                      "comp.b", "alt.a", "ann@example.org", "Select Group", "Tolvek - Version 4.3b2"}));
  EXPECT_EQ(SpoolFiles(), before);
}

// A long author stops at a whole character before the subject column at every
// zoom, instead of being cut through a glyph.
TEST_F(ReaderLists, ALongAuthorIsCutAtAWholeCharacter) {
  const std::string author = "bartholomew.longname-example@x";
  WriteFile(Spool("incoming.mai"), Mail(author, "Hello"));
  WriteFile(Spool("incoming.nws"), "");
  WriteFile(Spool("incoming.idx"), "");
  for (const char* name : {"incoming.tvg", "incoming.tva"}) std::remove(Spool(name).c_str());
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  TvkRun run = Tvk("Enter Zoom Zoom Esc Esc Q");
  // The author's and the subject's texts on the article lines, zoom by zoom.
  const int cell[] = {8, 10, 16};
  int zoom = 0;
  std::string authorAt;
  for (const Fields& e : run.Events("text")) {
    if (e.size() < 4) continue;
    if (!e[3].empty() && author.rfind(e[3], 0) == 0) authorAt = e[1];
    if (e[3] != "Hello" || authorAt.empty() || zoom > 2) continue;
    SCOPED_TRACE("zoom " + std::to_string(zoom));
    int authorX = std::stoi(authorAt), subjectX = std::stoi(e[1]) - cell[zoom];
    int fits = (subjectX - authorX) / cell[zoom];
    ASSERT_LT(fits, int(author.size()));
    EXPECT_TRUE(run.WasDrawn(author.substr(0, size_t(fits)), authorAt + "," + e[2]));
    authorAt.clear();
    zoom++;
  }
  EXPECT_EQ(zoom, 3);
}

TEST_F(ReaderLists, DeleteAndUndeleteRunsInTheArticleList) {
  // Del on the Topic thread deletes its three articles; flat, the second of
  // them is undeleted alone. Only the news file is rewritten.
  TvkRun run = Tvk("Down Enter Del T Up Up U Esc Esc Q");
  EXPECT_TRUE(run.WasDrawn("DL", "0,11"));
  ExpectSpool({0, 0, 0, DELETED, 0, DELETED, 0, 0, 0});
  EXPECT_EQ(SpoolFiles()["incoming.mai"], before["incoming.mai"]);
}

TEST_F(ReaderLists, UnreadOnAThreadLineReachesBackToItsFirstArticle) {
  // Catch up alt.a from the group list; open it, go flat, mark the third
  // article unread; threaded again the thread's line stands for that third
  // article (" 1", not grey) and U there clears every article of the thread.
  TvkRun run = Tvk("Down C Up Enter T Down Down U T Up U Esc Esc Q");
  EXPECT_TRUE(run.WasDrawn("  ---/4  ", "0,21"));
  EXPECT_TRUE(run.WasDrawn("r@x", "24,11"));  // the third article's author on the thread's line
  ExpectSpool({0, 0, 0, 0, 0, 0, READ, 0, 0});
}

TEST_F(ReaderLists, GroupListMarksWholeGroups) {
  // F4 catches the mail group up, D deletes alt.a and U undeletes it again,
  // F8 then deletes the read mail: only the mail file is rewritten (here:
  // removed, as no mail is left).
  TvkRun run = Tvk("F4 d Up u Up Up F8 Esc Q");
  EXPECT_TRUE(run.WasDrawn("M ---/3  ", "0,11"));
  EXPECT_TRUE(run.WasDrawn("    0/4  ", "0,21"));  // all deleted: counts, not dashes
  ExpectSpool({DELETED | READ, DELETED | READ, DELETED | READ, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(FileExists(Spool("incoming.mai")));
  EXPECT_EQ(SpoolFiles()["incoming.nws"], before["incoming.nws"]);
}

TEST_F(ReaderLists, DeleteReadLeavesUnreadArticles) {
  // Read Topic in the viewer, back to the group list, F8 on alt.a.
  TvkRun run = Tvk("Down Enter Enter Esc Esc F8 Esc Q");
  ExpectSpool({0, 0, 0, READ | DELETED, 0, 0, 0, 0, 0});
}

TEST_F(ReaderLists, CatchUpInTheArticleListSelectsTheNextGroup) {
  TvkRun run = Tvk("Down Enter c Enter c Enter Esc Esc Q");
  // alt.a, then comp.b; catching up the last group keeps it selected.
  EXPECT_EQ(run.Titles(),
            (std::vector<std::string>{"Tolvek - Version 4.3b2", "Select Group", "alt.a", "Select Group", "comp.b",
                                      "Select Group", "comp.b", "Select Group", "Tolvek - Version 4.3b2"}));
  ExpectSpool({0, 0, 0, READ, READ, READ, READ, READ, READ});
}

TEST_F(ReaderLists, BackFromTheViewerTheBarIsOnTheLastArticleShown) {
  // Flat alt.a: open Topic, move on twice in the viewer, back to the list and
  // delete: the third article is the one deleted.
  Tvk("Down Enter T Enter Right Right Esc d Esc Esc Q");
  ExpectSpool({0, 0, 0, READ, READ, READ | DELETED, 0, 0, 0});
}

TEST_F(ReaderLists, DeletingEverythingRemovesTheSpoolFiles) {
  Tvk("d d d Esc Q");
  EXPECT_EQ(SpoolFiles(), Files{});
}

struct ReaderListsReading : ReaderLists, ::testing::WithParamInterface<bool> {
  void SetUp() override { Index(GetParam()); }
};

TEST_P(ReaderListsReading, ReadArticlesAreKeptOrDroppedOnLeaving) {
  // Topic read in alt.a, then Left to the mail group and Hello read there.
  Tvk("Down Enter Enter Esc Left Enter Esc Esc Esc Q");
  ExpectSpool({READ, 0, 0, READ, 0, 0, 0, 0, 0}, GetParam());
  EXPECT_EQ(SpoolFiles()["incoming.mai"], before["incoming.mai"]);  // read mail stays either way
}

INSTANTIATE_TEST_SUITE_P(DelReadNews, ReaderListsReading, ::testing::Bool());

// Two folders written as filing leaves them.
struct ReaderListsFolders : ReaderLists {
  void SetUp() override {
    Configure(false);
    MakeDir(drive.Path("fo"));
    std::string alpha = News("x@y", "Kept note");
    std::string beta1 = News("ann@example.org", "Mine"), beta2 = News("z@y", "Theirs");
    WriteFile(drive.Path("fo/f1.nws"), kSep + alpha + kSep);
    WriteFile(drive.Path("fo/f1.tva"), "Kept note\r\nx@y\r\n" + std::to_string(alpha.size()) + " 0 6\r\n");
    WriteFile(drive.Path("fo/f2.nws"), kSep + beta1 + kSep + kSep + beta2 + kSep);
    WriteFile(drive.Path("fo/f2.tva"), "Mine\r\nz@y\r\n" + std::to_string(beta1.size()) + " 8 6\r\nTheirs\r\nz@y\r\n" +
                                           std::to_string(beta2.size()) + " 0 " + std::to_string(beta1.size() + 18) +
                                           "\r\n");
    WriteFile(drive.Path("fo/folders.tvg"), "00002\r\n00001 001 f1 Alpha\r\n00002 001 f2 Beta\r\n");
  }
};

TEST_F(ReaderListsFolders, EmptiedFolderGivesAnEmptyListThatChoosesNothing) {
  // Delete Alpha's only article, Right to Beta (Alpha is saved and emptied),
  // Left back to the empty Alpha: no key there reads a line or opens an
  // article. Then Right to Beta and open its first article.
  std::string beta = ReadFile(drive.Path("fo/f2.nws")), betaIndex = ReadFile(drive.Path("fo/f2.tva"));
  TvkRun run = Tvk("F2 Enter d Right Left Enter Space d u Down End PgDn Home T T Right Enter Esc Esc Esc Q");
  EXPECT_TRUE(run.ShowedLabels("Select||UnDel|Delete|Post|Save|Rename||Import|Exit"));
  EXPECT_TRUE(run.ShowedLabels("Select|UnThrd|UnDel|Delete|Reply|Save|Edit||Import|Exit"));
  EXPECT_TRUE(run.WasDrawn("F:", "24,11"));
  EXPECT_TRUE(run.WasDrawn("x@y", "40,11"));
  EXPECT_TRUE(run.WasDrawn("T:", "24,11"));  // the own message in Beta
  EXPECT_TRUE(run.WasDrawn("    0/0  ", "0,11"));
  EXPECT_EQ(run.TitlesFromGroupList(),
            (std::vector<std::string>{"Select Group", "Alpha", "Alpha", "Beta", "Alpha", "Alpha", "Alpha", "Beta",
                                      "Mine", "Beta", "Select Group", "Tolvek - Version 4.3b2"}));
  EXPECT_FALSE(FileExists(drive.Path("fo/f1.nws")));
  EXPECT_FALSE(FileExists(drive.Path("fo/f1.tva")));
  EXPECT_EQ(ReadFile(drive.Path("fo/folders.tvg")), "00001\r\n00002 001 f2 Beta\r\n");
  EXPECT_EQ(ReadFile(drive.Path("fo/f2.nws")), beta);
}

TEST_F(ReaderLists, RepliesListsDeleteTheirFiles) {
  WriteFile(Spool("outgoing.m01"), "To: bob@x\r\nSubject: Hi\r\n\r\nHello Bob.\r\n");
  WriteFile(Spool("outgoing.n01"), "Newsgroups: alt.a\r\nSubject: Post\r\n\r\nHello all.\r\n");
  TvkRun run = Tvk("Esc F3 Enter d Esc Down Esc Q");
  EXPECT_TRUE(run.ShowedLabelsInOrder({"Select||UnDel|Delete|Mail|Save|EditSig||Import|Exit",
                                       "Select|UnThrd|UnDel|Delete|Mail|Save|Edit||Import|Exit",
                                       "Select||UnDel|Delete|Post|Save|EditSig||Import|Exit"}));
  EXPECT_FALSE(FileExists(Spool("outgoing.m01")));
  EXPECT_TRUE(FileExists(Spool("outgoing.n01")));
}

}  // namespace
