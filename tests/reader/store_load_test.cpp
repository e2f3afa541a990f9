// Loading the news and folder areas: tables, bad index files, kill lines of
// the action file, and opening group texts with the article place check.
#include "tests/reader/store_fixture.h"

namespace {

using StoreLoad = StoreTest;

// The four sample groups hold 2, 1, 3 and 2 articles, so their runs in the one article table start
// at 0, 2, 3 and 6. Index 4 therefore falls on "Re: Hello", the second article of the third group.
TEST_F(StoreLoad, LoadsGroupsAndArticlesInIndexOrder) {
  WriteSpool(BuildSpool(SampleGroups()));
  ASSERT_EQ(LoadArea(false), 0);
  ASSERT_EQ(Store.groupCount, 4);
  ASSERT_EQ(Store.articleCount, 8);
  EXPECT_STREQ(Store.groups[1].name, "Lists");
  EXPECT_STREQ(Store.groups[1].file, "incoming");
  EXPECT_EQ(Store.groups[2].flags, GROUP_NEWS);
  EXPECT_EQ(Store.groups[2].first, 3);
  EXPECT_EQ(Store.groups[3].first, 6);
  EXPECT_EQ(Store.selectedGroup, 0);
  EXPECT_EQ(Store.currentGroup, &Store.groups[0]);
  EXPECT_FALSE(Store.dirty);
  EXPECT_STREQ(Store.articles[4].subject, "Re: Hello");
  EXPECT_STREQ(Store.articles[4].author, "Di");
  EXPECT_EQ(Store.articles[4].flags, ARTICLE_READ);
  EXPECT_TRUE(Boxes().empty());
}

// The argument true stands for start-up and silences the box; the return value is -2 either way. A
// failed load sets Store.area to -1, so the area has to be set again before each further call.
TEST_F(StoreLoad, MissingGroupIndexShowsItsMessageUnlessAtStartUp) {
  EXPECT_EQ(LoadArea(true), -2);
  EXPECT_EQ(Store.area, -1);
  EXPECT_TRUE(Boxes().empty());
  Store.area = AreaNews;
  EXPECT_EQ(LoadArea(false), -2);
  Store.area = AreaFolders;
  EXPECT_EQ(LoadArea(false), -2);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"News||No news is good news.|", "Folders||There are no folders.|"}));
}

// One pair of index files that must be refused. An empty tvg is written as an empty file, while an
// empty tva is replaced by the sample's, so "" means something different in the two fields.
struct BadIndexCase {
  const char* name;
  std::string tvg;
  std::string tva;  // empty: the sample's
  // Text of the one box expected, without the "News||" title in front and the bar behind it.
  const char* message;
};

// A refused index must leave nothing half loaded: area -1, both tables null and a single box.
// Comparing the message as well catches a case that is refused for another reason than the one it
// was built for.
TEST_F(StoreLoad, RefusesBadIndexFilesWithTheirMessage) {
  SpoolFiles good = BuildSpool(SampleGroups());
  std::string longLine(20000, 'x');
  // The length is passed because the data starts with a zero byte: made from the bare literal, the
  // string would end there and be empty.
  std::string binary("\x00\x01\xff\xfe\r\n\x7f", 7);
  // The sample's header "00004\r\n" is 7 bytes long, so substr(7) leaves its four group lines to
  // stand under another header. With 00005 a line is missing, with 00003 one is left over, and
  // both are refused.
  std::vector<BadIndexCase> cases = {
      {"count line 00000", "00000\r\n" + good.tvg.substr(7), "", "Corrupt group index file header!"},
      {"count line not a number", "xx\r\n" + good.tvg.substr(7), "", "Corrupt group index file header!"},
      {"count too large to be real", "99999999\r\n" + good.tvg.substr(7), "", "Corrupt group index file header!"},
      {"empty group index", "", "", "Corrupt group index file header!"},
      {"fewer lines than counted", "00005\r\n" + good.tvg.substr(7), "", "Corrupt group index file entry!"},
      {"more lines than counted", "00003\r\n" + good.tvg.substr(7), "", "Corrupt group index file entry!"},
      {"line without file name", "00001\r\n00001 002 Inbox\r\n", "", "Corrupt group index file entry!"},
      {"group count 0", "00001\r\n00000 002 incoming Inbox\r\n", "", "Corrupt group index file entry!"},
      {"line of many kilobytes", "00001\r\n00001 002 incoming " + longLine + "\r\n", "",
       "Corrupt group index file entry!"},
      {"binary bytes", "00001\r\n" + binary, "", "Corrupt group index file entry!"},
      {"article index truncated", good.tvg, good.tva.substr(0, good.tva.size() - 20),
       "Corrupt article index file entry!"},
      {"more records than counted", good.tvg, good.tva + "Extra\r\nX\r\n5 0 0\r\n",
       "Corrupt article index file entry!"},
      {"counts far beyond the records", "00001\r\n99999 002 incoming Inbox\r\n", "",
       "Corrupt article index file entry!"},
      {"record with length 0", "00001\r\n00001 002 incoming Inbox\r\n", "S\r\nA\r\n0 0 6\r\n",
       "Corrupt article index file entry!"},
      {"record line of many kilobytes", "00001\r\n00001 002 incoming Inbox\r\n", longLine + "\r\nA\r\n5 0 6\r\n",
       "Corrupt article index file entry!"},
      {"record of binary bytes", "00001\r\n00001 002 incoming Inbox\r\n", binary + binary,
       "Corrupt article index file entry!"},
  };
  for (const BadIndexCase& c : cases) {
    SCOPED_TRACE(c.name);
    // WriteFile is called directly because WriteSpool skips empty texts, which would leave the
    // previous case's group index in place for the case that needs an empty one.
    WriteFile(spool + "/incoming.tvg", c.tvg);
    WriteFile(spool + "/incoming.tva", c.tva.empty() ? good.tva : c.tva);
    // Boxes() reads the whole transcript, so without a restart the boxes of earlier cases would be
    // counted too and the comparison with a single box would fail.
    TranscriptRestart();
    ResetStore();
    Store.area = AreaNews;
    EXPECT_NE(LoadArea(false), 0);
    EXPECT_EQ(Store.area, -1);
    EXPECT_EQ(Store.groups, nullptr);
    EXPECT_EQ(Store.articles, nullptr);
    EXPECT_EQ(Boxes(), std::vector<std::string>{std::string("News||") + c.message + "|"});
  }
}

// With the group index alone present, the load gets as far as the article index and fails there
// with the same -2 as for a missing group index; the box is what tells the two apart.
TEST_F(StoreLoad, MissingArticleIndexNamesThePath) {
  WriteFile(spool + "/incoming.tvg", BuildSpool(SampleGroups()).tvg);
  EXPECT_EQ(LoadArea(false), -2);
  // The path is the one built from Settings.spool, in its DOS form, not the host path of the
  // temporary drive.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"News||Error reading from c:\\spool\\incoming.tva!|"});
}

// One action file and the subjects it must mark deleted, in any order, since both lists are sorted
// before they are compared.
struct KillCase {
  const char* line;
  std::vector<std::string> killed;
};

// The sample carries no deleted flag of its own, so each one found after the load comes from the
// action file. A match is a case-sensitive search for the text anywhere in the subject (S) or the
// author (F).
TEST_F(StoreLoad, AppliesKillLinesOfTheActionFile) {
  // "K=S Hello" keeps its blank, so it finds "Re: Hello" but not "Hello", which has nothing before
  // the H. "K=S 0" would hit position lines such as "70 0 6" if the search ran over the raw index
  // instead of the subjects.
  std::vector<KillCase> cases = {
      {"K=SHello", {"Hello", "Re: Hello"}},
      {"K=S Hello", {"Re: Hello"}},   // the blank belongs to the text
      {"  k  =  fGus", {"Linkers"}},  // lower case, blanks around '=', authors
      {"K=FAnn", {"Lunch"}},
      {"K=Xn", {}},                                       // not a key letter: the indexer refuses it too
      {"K=Tann", {}},                                     // addresses are not in the index
      {"K=SHello   ; greeting", {"Hello", "Re: Hello"}},  // comment and the blanks before it cut
      {"K=SHello \t", {"Hello", "Re: Hello"}},            // trailing blanks cut
      {"; K=SHello", {}},                                 // all comment
      {"KK=SHello", {"Hello", "Re: Hello"}},              // repeated kill
      {"KM05Lists=SHello", {"Hello", "Re: Hello"}},       // kill and move: the kill applies
      {"K=S", {}},                                        // nothing after the selector
      {"K=", {}},
      {"K Shello", {}},  // no '='
      {"M=SHello", {}},  // not a kill line
      {"K=Shello", {}},  // case matters
      {"K=SLinkers\r\nK=FCy", {"Linkers", "Hello"}},
      {"K=S 0", {}},     // the index's position lines hold it: only subjects count
      {"K=FLunch", {}},  // a subject, not an author
      {"K=SAnn", {}},    // an author, not a subject
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Spool and action file are written anew for each case, so a mark set by one line cannot show
    // up under the next.
    WriteSpool(BuildSpool(SampleGroups()));
    WriteFile(spool + "/incoming.act", std::string(c.line) + "\r\n");
    ResetStore();
    Store.area = AreaNews;
    ASSERT_EQ(LoadArea(false), 0);
    std::vector<std::string> killed;
    for (int32_t i = 0; i < Store.articleCount; i++)
      if (Store.articles[i].flags & ARTICLE_DELETED) killed.push_back(Store.articles[i].subject);
    std::sort(killed.begin(), killed.end());
    std::vector<std::string> expected = c.killed;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(killed, expected);
    // A kill line that matches nothing must not make the store dirty, or a load without any effect
    // would lead to a save.
    EXPECT_EQ(Store.dirty, !expected.empty());
    CloseStore(false);
  }
}

// An index of several hundred kilobytes is searched a piece at a time: the
// kills in every piece, and at the pieces' edges, are all found.
TEST_F(StoreLoad, KillLinesReachEveryRecordOfALargeIndex) {
  FixtureGroup big{"alt.big", GROUP_NEWS, {}};
  std::vector<std::string> expected;
  for (int i = 0; i < 12000; i++) {
    // The 0 to 6 trailing x's vary the record length, so records meet the edges of a piece at
    // different places. Item 999 becomes "Item 999 spamxxxxx", as 999 % 7 is 5.
    std::string subject = "Item " + std::to_string(i) + (i % 1000 == 999 ? " spam" : "") + std::string(i % 7, 'x');
    std::string author = i % 997 == 0 ? "Spammer " + std::to_string(i) : "Person " + std::to_string(i);
    // Twelve subjects hold "spam" (999 to 11999) and thirteen authors "Spammer" (0 to 11964); no
    // number is in both series, so 25 articles must go. They are collected in index order, which
    // is why neither list is sorted later.
    if (i % 1000 == 999 || i % 997 == 0) expected.push_back(subject);
    big.articles.push_back({subject, author});
  }
  SpoolFiles files = BuildSpool({big});
  // Guards the test itself: an index of 393216 bytes or less would not exercise the search across
  // several pieces.
  ASSERT_GT(files.tva.size(), 3u * 256 * 1024 / 2);
  WriteSpool(files);
  WriteFile(spool + "/incoming.act", "K=Sspam\r\nK=FSpammer\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  std::vector<std::string> killed;
  for (int32_t i = 0; i < Store.articleCount; i++)
    if (Store.articles[i].flags & ARTICLE_DELETED) killed.push_back(Store.articles[i].subject);
  EXPECT_EQ(killed, expected);
  EXPECT_TRUE(Store.dirty);
}

// The first line has 302 characters before its "K=SHello". The rest of it must be skipped up to
// the line end, yet the line after it must still be read, so "Hello" stays and "Other" goes.
TEST_F(StoreLoad, LongActionLinesAreOneLineEach) {
  WriteSpool(BuildSpool(SampleGroups()));
  // The tail of an over-long line must not be read as a kill line of its own.
  WriteFile(spool + "/incoming.act", "# " + std::string(300, 'x') + "K=SHello\r\nK=SOther\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_EQ(FindArticle("Hello")->flags & ARTICLE_DELETED, 0);
  EXPECT_EQ(FindArticle("Other")->flags & ARTICLE_DELETED, ARTICLE_DELETED);
}

// The area is switched by hand while the news tables stay loaded, so nothing but the area check
// can stop the first call. The second call proves that "Hello" does match, so the first result is
// not just a failed search.
TEST_F(StoreLoad, KillMatchingOnlyActsInTheNewsArea) {
  WriteSpool(BuildSpool(SampleGroups()));
  ASSERT_EQ(LoadArea(false), 0);
  Store.area = AreaFolders;
  KillMatching("Hello", true);
  EXPECT_FALSE(Store.dirty);
  Store.area = AreaNews;
  KillMatching("Hello", true);
  EXPECT_TRUE(Store.dirty);
}

// CheckArticlePlace judges an entry against the text file that is open, so OpenText for the
// entry's own group has to come first. The sample's mail and news articles have their offsets in
// different files.
TEST_F(StoreLoad, OpenGroupTextChecksArticlePlaces) {
  std::vector<FixtureGroup> groups = SampleGroups();
  SpoolFiles files = BuildSpool(groups);
  WriteSpool(files);
  ASSERT_EQ(LoadArea(false), 0);
  ASSERT_EQ(OpenText(0), 0);
  EXPECT_EQ(Store.textFormat, TEXT_SEPARATED_MAIL);
  EXPECT_EQ(Store.textSize, static_cast<int64_t>(files.mai.size()));
  ArticleEntry* lunch = FindArticle("Lunch");
  EXPECT_EQ(CheckArticlePlace(lunch), 0);
  EXPECT_EQ(ReadArticle(lunch), ArticleText(groups[0].articles[0]));

  // The damage is done to a copy, so the entry in the store stays good for the checks that follow.
  ArticleEntry bad = *lunch;
  bad.offset += 3;  // no separator line before it
  EXPECT_EQ(CheckArticlePlace(&bad), -1);
  bad = *lunch;
  // Lunch starts at offset 6, after the first separator line, so a length equal to the file size
  // ends 6 bytes past the end.
  bad.length = Store.textSize;  // runs past the end
  EXPECT_EQ(CheckArticlePlace(&bad), -1);
  // Adding these two would overflow a signed 64-bit number, which is undefined in C++. The check
  // has to compare the length with what is left of the file instead of forming the sum.
  bad.offset = INT64_MAX - 2;
  bad.length = 10;  // would overflow
  EXPECT_EQ(CheckArticlePlace(&bad), -1);

  ASSERT_EQ(OpenText(2), 0);  // news
  EXPECT_EQ(CheckArticlePlace(FindArticle("Other")), 0);
  EXPECT_EQ(ReadArticle(FindArticle("Other")), ArticleText(groups[2].articles[2]));
  EXPECT_TRUE(Boxes().empty());
}

// A mailbox text has no separator lines: an article starts at its "From " line, which counts as
// part of it, and the next one follows directly. Both articles here are 57 bytes long, so the
// second starts at 57.
TEST_F(StoreLoad, ChecksPlacesInMailboxAndBareNewsFiles) {
  std::string first = "From ann Mon Jan  1 00:00:00 2001\r\nSubject: One\r\n\r\nBody\r\n";
  std::string second = "From bob Mon Jan  1 00:00:00 2001\r\nSubject: Two\r\n\r\nBody\r\n";
  WriteFile(spool + "/incoming.mai", first + second);
  WriteFile(spool + "/incoming.tvg", "00001\r\n00002 002 incoming Inbox\r\n");
  WriteFile(spool + "/incoming.tva", "One\r\nann\r\n" + std::to_string(first.size()) + " 0 0\r\nTwo\r\nbob\r\n" +
                                         std::to_string(second.size()) + " 0 " + std::to_string(first.size()) + "\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  ASSERT_EQ(OpenText(0), 0);
  EXPECT_EQ(Store.textFormat, TEXT_MAILBOX);
  EXPECT_EQ(CheckArticlePlace(&Store.articles[0]), 0);
  EXPECT_EQ(CheckArticlePlace(&Store.articles[1]), 0);
  // Offset 55 with length 2 covers just the line end that closes the first article. The range lies
  // within the file, so it is the missing "From " line at its start that must give it away.
  ArticleEntry shifted = Store.articles[1];
  shifted.offset -= 2;
  shifted.length = 2;
  EXPECT_EQ(CheckArticlePlace(&shifted), -1);
}

// WriteSpool leaves out the cleared news text. The load still succeeds because it does not need
// the texts; the missing file comes to light when group 2, a news group, is opened.
TEST_F(StoreLoad, MissingTextFileShowsFileError) {
  SpoolFiles files = BuildSpool(SampleGroups());
  files.nws.clear();
  WriteSpool(files);
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_EQ(OpenText(2), -1);
  EXPECT_EQ(Store.textFile, nullptr);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"File Error||Cannot open file:||c:\\spool\\incoming.nws|"});
}

// SetUp empties rememberedGroup, so the name found here was stored by OpenGroup for the selected
// group.
TEST_F(StoreLoad, OpenGroupRemembersTheNewsGroupName) {
  WriteSpool(BuildSpool(SampleGroups()));
  ASSERT_EQ(LoadArea(false), 0);
  SelectGroup(3);
  EXPECT_EQ(OpenGroup(), 0);
  EXPECT_STREQ(Store.rememberedGroup, "comp.misc");
}

// folders.tvg lists the folders; each has <file>.tva and <file>.nws.
void WriteFolders(const std::string& folder) {
  // Each folder is built as a spool of its own, so its offsets start at 6 again. BuildSpool puts
  // mail text in mai and news text in nws, but a folder's text file is called .nws for both, hence
  // w.mai below.
  FixtureGroup work{"Work", GROUP_MAIL, {{"Plan", "Ann"}, {"Memo", "Bob", ARTICLE_READ}}};
  FixtureGroup home{"Home things", GROUP_NEWS, {{"Garden", "Cy"}}};
  SpoolFiles w = BuildSpool({work}), h = BuildSpool({home});
  WriteFile(folder + "/work.tva", w.tva);
  WriteFile(folder + "/work.nws", w.mai);
  WriteFile(folder + "/home.tva", h.tva);
  WriteFile(folder + "/home.nws", h.nws);
  WriteFile(folder + "/folders.tvg", "00002\r\n00002 002 work Work\r\n00001 001 home Home things\r\n");
}

// The load reads the folder list alone, and OpenGroup then fills the article table for the
// selected folder. SelectGroup must come first, since OpenGroup works on the current group.
// Opening another folder replaces the table, so entries must be looked up again afterwards.
TEST_F(StoreLoad, FoldersLoadTheChosenFolderOnly) {
  WriteFolders(folder);
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_EQ(Store.groupCount, 2);
  EXPECT_EQ(Store.articles, nullptr);  // no folder chosen yet
  SelectGroup(1);
  ASSERT_EQ(OpenGroup(), 0);
  EXPECT_EQ(Store.loadedFolder, 1);
  ASSERT_EQ(Store.articleCount, 1);
  EXPECT_STREQ(Store.articles[0].subject, "Garden");
  ASSERT_EQ(OpenGroupText(), 0);
  EXPECT_EQ(CheckArticlePlace(&Store.articles[0]), 0);
  EXPECT_EQ(ReadArticle(&Store.articles[0]), ArticleText({"Garden", "Cy"}));

  SelectGroup(0);
  ASSERT_EQ(OpenGroup(), 0);
  EXPECT_EQ(Store.loadedFolder, 0);
  ASSERT_EQ(Store.articleCount, 2);
  EXPECT_STREQ(Store.articles[1].subject, "Memo");
  EXPECT_TRUE(Boxes().empty());
}

// Moving a folder article keeps it current and stops at the folder's ends;
// moving a folder takes the loaded folder along.
TEST_F(StoreLoad, FolderArticlesAndFoldersMoveWithTheirSelection) {
  // MoveCurrentArticle(true) moves towards the start and false towards the end. A refused move
  // returns -1 and must leave the store clean, or trying to move past an end would cause a save.
  WriteFolders(folder);
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  ASSERT_EQ(SelectGroup(0), 0);
  ASSERT_EQ(OpenGroup(), 0);
  EXPECT_EQ(MoveCurrentArticle(false), -1);  // no current article
  ASSERT_EQ(SelectArticle(0), 0);
  EXPECT_EQ(MoveCurrentArticle(true), -1);  // already the first
  EXPECT_FALSE(Store.dirty);
  EXPECT_EQ(MoveCurrentArticle(false), 0);
  EXPECT_EQ(Store.currentArticleIndex, 1);
  EXPECT_STREQ(Store.currentArticle->subject, "Plan");
  EXPECT_STREQ(Store.articles[0].subject, "Memo");
  // The order of articles is part of the text file as well as of the index, so the move has to
  // mark both for rewriting.
  EXPECT_EQ(Store.groups[0].flags & (GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED),
            GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED);
  EXPECT_TRUE(Store.dirty);
  EXPECT_EQ(MoveCurrentArticle(false), -1);  // already the last

  // Folder 0 is loaded and selected, so after the swap both numbers have to become 1. If
  // loadedFolder stayed 0, the article table would pass for that of "Home things".
  SwapFolders(0, 1);
  EXPECT_EQ(Store.loadedFolder, 1);
  EXPECT_EQ(Store.selectedGroup, 1);
  EXPECT_STREQ(Store.currentGroup->name, "Work");
  EXPECT_STREQ(Store.groups[0].name, "Home things");
}

// The folder list is intact, so LoadArea succeeds and the failure comes with OpenGroup. It drops
// the whole area, setting it to -1, not just the folder.
TEST_F(StoreLoad, FolderWithoutIndexIsRefused) {
  WriteFolders(folder);
  std::remove((folder + "/home.tva").c_str());
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  SelectGroup(1);
  EXPECT_EQ(OpenGroup(), -2);
  EXPECT_EQ(Store.area, -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Folders||Error reading from c:\\folder\\home.tva!|"});
}

}  // namespace
