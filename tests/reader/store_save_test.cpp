// Saving the news and folder areas: which files are rewritten and how, byte
// for byte; index files that no longer match their texts; injected failures.
#include "tests/reader/store_fixture.h"

namespace {

using StoreSave = StoreTest;

// Loads the sample (flags as the indexer left them), sets the user's flags
// from groups and saves.
void LoadMarkSave(StoreTest* t, const std::vector<FixtureGroup>& groups) {
  // The ASSERT leaves this helper only, not the calling test. MarkAsIn sets the store dirty even
  // if no flag differs, so SaveStore has work to do. The store is still open on return.
  ASSERT_EQ(LoadArea(false), 0);
  t->MarkAsIn(groups);
  SaveStore();
}

// Works on its own copy and adds to the flags already there, so an article that was read stays
// read when it is marked deleted. A subject that is not found changes nothing.
std::vector<FixtureGroup> WithFlags(std::vector<FixtureGroup> groups, const std::string& subject, int flags) {
  for (FixtureGroup& g : groups)
    for (FixtureArticle& a : g.articles)
      if (a.subject == subject) a.flags |= flags;
  return groups;
}

// CloseStore(true) asks for a save, but a clean store with its news index in place must not touch
// a single byte. A missing news index is the exception, tested further down.
TEST_F(StoreSave, NothingChangedWritesNothing) {
  WriteSpool(BuildSpool(SampleGroups()));
  auto before = Files(spool);
  ASSERT_EQ(LoadArea(false), 0);
  CloseStore(true);
  EXPECT_EQ(Files(spool), before);
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_TRUE(Boxes().empty());
}

// One save of the sample. The two rewritten flags say whether that text must equal the newly built
// one or keep its old bytes; the indexes are compared with the new ones in each case.
struct SaveCase {
  const char* name;
  std::vector<std::string> deleted;
  bool delreadnews;
  bool mailRewritten;
  bool newsRewritten;
};

// Mail and news texts are compacted separately: a deletion in one must leave the other's bytes as
// they were. The article index covers both, so it changes in each case, if only for the read flag
// set on Lunch.
TEST_F(StoreSave, DropsDeletedArticlesFromTheirTextAndBothIndexes) {
  std::vector<SaveCase> cases = {
      {"only a read flag changed", {}, false, false, false},
      {"one mail article", {"Lunch"}, false, true, false},
      {"one news article", {"Other"}, false, false, true},
      {"a whole mail group", {"Digest 1"}, false, true, false},
      {"a whole news group", {"Compilers", "Linkers"}, false, false, true},
      {"read news with delreadnews", {}, true, false, true},
      {"all mail", {"Lunch", "Budget", "Digest 1"}, false, true, false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"incoming.mai", "incoming.nws", "incoming.tva", "incoming.tvg", "incoming.idx"})
      std::remove((spool + "/" + name).c_str());
    // Two views of the same sample: groups holds the flags the user ends up with, while old,
    // written to the spool, holds what the load finds. Lunch is read in every case, so even the
    // case without deletions has an index to rewrite.
    std::vector<FixtureGroup> groups = WithFlags(SampleGroups(), "Lunch", ARTICLE_READ);
    SpoolFiles old = BuildSpool(SampleGroups());
    WriteSpool(old);
    for (const std::string& subject : c.deleted) groups = WithFlags(groups, subject, ARTICLE_DELETED);
    Settings.delreadnews = c.delreadnews;
    ResetStore();
    Store.area = AreaNews;
    TranscriptRestart();
    LoadMarkSave(this, groups);
    // A completed save clears the dirty mark, so closing the store afterwards has nothing left to
    // write.
    EXPECT_FALSE(Store.dirty);
    CloseStore(false);

    SpoolFiles kept = BuildSpool(KeptGroups(groups, c.delreadnews));
    auto files = Files(spool);
    // This count has to come before the lookups below, as operator[] on a map adds an empty entry
    // for a missing name. With all mail deleted the file must be gone, and the lookup then yields
    // "", which equals the empty kept.mai.
    EXPECT_EQ(files.count("incoming.mai"), kept.mai.empty() ? 0u : 1u);
    EXPECT_EQ(files["incoming.tva"], kept.tva);
    EXPECT_EQ(files["incoming.tvg"], kept.tvg);
    EXPECT_EQ(files["incoming.mai"], c.mailRewritten ? kept.mai : old.mai);
    EXPECT_EQ(files["incoming.nws"], c.newsRewritten ? kept.nws : old.nws);
    // The news index holds the offset of each news group's first article. Deleting "Other" from
    // alt.test moves comp.misc forward, so its line must change although none of its own articles
    // went.
    EXPECT_EQ(files["incoming.idx"], kept.idx);
    EXPECT_TRUE(Temporaries().empty());
    EXPECT_TRUE(Boxes().empty());
  }
}

// A text of many megabytes is let go of as the copy passes it by; the new
// text is the same, with deletions at its start, its middle and its end.
TEST_F(StoreSave, ALargeTextCompactsTheSame) {
  FixtureGroup big{"alt.big", GROUP_NEWS, {}};
  // The body is 4008 bytes, so 18000 articles come to over 72 million bytes, above the 69206016
  // (66 MB) asserted below even before headers and separators are counted.
  const std::string body = std::string(4000, 'b') + "\r\nEnd.\r\n";
  for (int i = 0; i < 18000; i++) big.articles.push_back({"Item " + std::to_string(i), "Writer", 0, body});
  std::vector<FixtureGroup> groups = {big};
  SpoolFiles old = BuildSpool(groups);
  ASSERT_GT(old.nws.size(), 66u << 20);  // beyond what is let go of at once, twice
  WriteSpool(old);
  // Two neighbours at the start, one article in the middle and the last one. Subjects are compared
  // whole, so "Item 1" does not mark "Item 10" as well.
  for (const char* subject : {"Item 0", "Item 1", "Item 9000", "Item 17999"})
    groups = WithFlags(groups, subject, ARTICLE_DELETED);
  ResetStore();
  Store.area = AreaNews;
  LoadMarkSave(this, groups);
  CloseStore(false);
  SpoolFiles kept = BuildSpool(KeptGroups(groups));
  auto files = Files(spool);
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of some seventy
  // megabytes, as EXPECT_EQ would try to.
  EXPECT_TRUE(files["incoming.nws"] == kept.nws);
  EXPECT_EQ(files["incoming.tva"], kept.tva);
  EXPECT_EQ(files["incoming.idx"], kept.idx);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(StoreSave, DelreadnewsOffKeepsReadNewsAndMailStaysEitherWay) {
  // Three sample articles are read: Budget in a mail group, "Re: Hello" and "Linkers" in news
  // groups. With delreadnews set, the group's type decides which of them go, though none is marked
  // deleted.
  std::vector<FixtureGroup> groups = SampleGroups();
  WriteSpool(BuildSpool(groups));
  Settings.delreadnews = 1;
  LoadMarkSave(this, groups);
  CloseStore(false);
  std::string tva = ReadFile(spool + "/incoming.tva");
  EXPECT_NE(tva.find("Budget"), std::string::npos);     // read mail stays
  EXPECT_EQ(tva.find("Re: Hello"), std::string::npos);  // read news goes
  EXPECT_EQ(tva.find("Linkers"), std::string::npos);
}

// Lists and comp.misc lose all their articles and with them their lines, so the header must fall
// from 00004 to 00002. If it still counted the old groups, the next load would refuse the index
// for having fewer lines than counted.
TEST_F(StoreSave, GroupIndexHeaderCountsTheLinesThatFollow) {
  std::vector<FixtureGroup> groups = SampleGroups();
  groups = WithFlags(groups, "Digest 1", ARTICLE_DELETED);
  groups = WithFlags(groups, "Compilers", ARTICLE_DELETED);
  groups = WithFlags(groups, "Linkers", ARTICLE_DELETED);
  WriteSpool(BuildSpool(SampleGroups()));
  LoadMarkSave(this, groups);
  EXPECT_EQ(ReadFile(spool + "/incoming.tvg"),
            "00002\r\n00002 002 incoming me@example.org\r\n00003 001 incoming alt.test\r\n");
  EXPECT_EQ(ReadFile(spool + "/incoming.idx"), "N 00000006 alt.test\r\n");
}

// A text or index that would end up empty is removed, not written with length 0; an empty group
// index would be refused by the next load. The action file is not part of what a save writes and
// stays.
TEST_F(StoreSave, DeletingEverythingRemovesAllFiveFiles) {
  std::vector<FixtureGroup> groups = SampleGroups();
  for (FixtureGroup& g : groups)
    for (FixtureArticle& a : g.articles) a.flags |= ARTICLE_DELETED;
  WriteSpool(BuildSpool(SampleGroups()));
  WriteFile(spool + "/incoming.act", "K=Snothing\r\n");
  LoadMarkSave(this, groups);
  EXPECT_EQ(ListDir(spool), std::vector<std::string>{"incoming.act"});
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(StoreSave, DeleteNewsRemovesTheFilesWithoutSaving) {
  WriteSpool(BuildSpool(SampleGroups()));
  WriteFile(spool + "/incoming.act", "K=SHello\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  // Leaves the mail text open, so DeleteNews has to close it as well as remove it.
  ASSERT_EQ(OpenText(0), 0);
  // A save stopped part way, whose commit must not bring the news back.
  WriteFile(spool + "/incoming.xrn", "staged news");
  // The journal names the staged file and its target. If the pair outlived DeleteNews, the next
  // load would finish that commit and put "staged news" in place as incoming.nws.
  WriteFile(spool + "/incoming.xrj", "R incoming.xrn incoming.nws\r\n");
  DeleteNews(true);
  EXPECT_EQ(Store.textFile, nullptr);
  EXPECT_EQ(Store.groups, nullptr);
  EXPECT_EQ(ListDir(spool), std::vector<std::string>{"incoming.act"});
}

TEST_F(StoreSave, CompactsAMailboxFileIntoSeparatorFormat) {
  std::string one = "From ann Mon Jan  1 00:00:00 2001\r\nSubject: One\r\n\r\nBody\r\n";
  std::string two = "From bob Mon Jan  1 00:00:00 2001\r\nSubject: Two\r\n\r\nBody\r\n";
  WriteFile(spool + "/incoming.mai", one + two);
  WriteFile(spool + "/incoming.tvg", "00001\r\n00002 002 incoming Inbox\r\n");
  // The first record carries flag 2, the deleted mark, so "One" is due to go before the user has
  // done anything.
  WriteFile(spool + "/incoming.tva", "One\r\nann\r\n" + std::to_string(one.size()) + " 2 0\r\nTwo\r\nbob\r\n" +
                                         std::to_string(two.size()) + " 0 " + std::to_string(one.size()) + "\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  // Loading a record that is already marked deleted does not make the store dirty, so the test
  // sets it to get a save.
  Store.dirty = true;
  CloseStore(true);
  std::string sep("\x01\x01\x01\x01\r\n");
  // The kept article keeps its "From bob" line and now stands between two separator lines of 6
  // bytes. Its offset in the new index is therefore 6, where it was 57 in the mailbox file.
  EXPECT_EQ(ReadFile(spool + "/incoming.mai"), sep + two + sep);
  EXPECT_EQ(ReadFile(spool + "/incoming.tva"), "Two\r\nbob\r\n" + std::to_string(two.size()) + " 0 6\r\n");
  EXPECT_EQ(ReadFile(spool + "/incoming.tvg"), "00001\r\n00001 002 incoming Inbox\r\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(StoreSave, TextThatNoLongerMatchesItsIndexIsLeftAlone) {
  // A mail file rewritten behind the reader's back: same groups, other offsets.
  std::vector<FixtureGroup> groups = WithFlags(SampleGroups(), "Lunch", ARTICLE_DELETED);
  groups = WithFlags(groups, "Other", ARTICLE_DELETED);
  SpoolFiles old = BuildSpool(SampleGroups());
  WriteSpool(old);
  // One byte is put in front and the last one dropped: the size stays the same while each article
  // lies one byte further on. A comparison of sizes alone would not notice.
  std::string shifted = "X" + old.mai.substr(0, old.mai.size() - 1);
  WriteFile(spool + "/incoming.mai", shifted);
  LoadMarkSave(this, groups);
  CloseStore(false);
  EXPECT_EQ(ReadFile(spool + "/incoming.mai"), shifted);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"News||incoming.mai does not match its index: run TVKIX|"});
  // The news file was compacted; the mail records stay, the deleted one too.
  std::vector<FixtureGroup> expected = KeptGroups(groups);
  // Lunch goes back to the front with its deleted flag, because the refused mail text still
  // contains it. Dropping its record alone would leave bytes in the file that no record accounts
  // for.
  expected[0].articles.insert(expected[0].articles.begin(), groups[0].articles[0]);
  SpoolFiles kept = BuildSpool(expected);
  EXPECT_EQ(ReadFile(spool + "/incoming.nws"), kept.nws);
  EXPECT_EQ(ReadFile(spool + "/incoming.tva"), kept.tva);
  EXPECT_EQ(ReadFile(spool + "/incoming.idx"), kept.idx);
}

// Groups 0 and 1 are the two mail groups, so no mail article is kept and the save would normally
// remove the file. The places of deleted articles must be checked too, or a file with unknown
// contents would be lost without any kept article to raise the alarm.
TEST_F(StoreSave, DeletedArticleInAMismatchedTextIsCheckedToo) {
  std::vector<FixtureGroup> groups = SampleGroups();
  for (FixtureArticle& a : groups[0].articles) a.flags |= ARTICLE_DELETED;
  for (FixtureArticle& a : groups[1].articles) a.flags |= ARTICLE_DELETED;
  SpoolFiles old = BuildSpool(SampleGroups());
  WriteSpool(old);
  std::string other = std::string(old.mai.size(), 'm');  // same size, other bytes
  WriteFile(spool + "/incoming.mai", other);
  LoadMarkSave(this, groups);
  EXPECT_EQ(ReadFile(spool + "/incoming.mai"), other);  // not removed although all mail was deleted
}

// A damaged index is never trusted with dropping articles: a group type
// other than news or mail refuses the index; a mailbox file whose records do
// not account for every article in it is left as it is.
TEST_F(StoreSave, ADamagedIndexDropsNothing) {
  std::string one = "From ann Mon Jan  1 00:00:00 2001\r\nSubject: One\r\n\r\nBody\r\n";
  std::string two = "From bob Mon Jan  1 00:00:00 2001\r\nSubject: Two\r\n\r\nBody of two\r\n";
  std::string three = "From cy Mon Jan  1 00:00:00 2001\r\nSubject: Three\r\n\r\nBody\r\n";
  // Lays out one article index record: subject, the author "x", then length, flags and offset on a
  // line. Lengths and offsets are passed separately so that a case can make them disagree.
  auto record = [](const char* subject, size_t length, int flags, size_t offset) {
    return std::string(subject) + "\r\nx\r\n" + std::to_string(length) + " " + std::to_string(flags) + " " +
           std::to_string(offset) + "\r\n";
  };
  // One damaged index over the same mailbox of three articles, 57, 64 and 58 bytes long. In the
  // third case the second record ends at 119 while the next starts at 121; in the fourth a deleted
  // record of 121 bytes would take "Two" along with "One".
  struct Case {
    const char* what;
    std::string tvg, tva;
    std::vector<std::string> boxes;
  } cases[] = {
      {"a group of type 3",
       "00001\r\n00003 003 incoming Inbox\r\n",
       record("One", one.size(), 2, 0) + record("Two", two.size(), 0, one.size()) +
           record("Three", three.size(), 0, one.size() + two.size()),
       {"News||Corrupt group index file entry!|"}},
      {"a mail group after a news group",
       "00002\r\n00001 001 incoming alt.x\r\n00002 002 incoming Inbox\r\n",
       record("One", one.size(), 2, 0) + record("Two", two.size(), 0, one.size()) +
           record("Three", three.size(), 0, one.size() + two.size()),
       {"News||Corrupt group index file entry!|"}},
      {"a length short by two bytes",
       "00001\r\n00003 002 incoming Inbox\r\n",
       record("One", one.size(), 0, 0) + record("Two", two.size() - 2, 2, one.size()) +
           record("Three", three.size(), 0, one.size() + two.size()),
       {"News||incoming.mai does not match its index: run TVKIX|"}},
      {"two articles under one deleted record",
       "00001\r\n00002 002 incoming Inbox\r\n",
       record("One", one.size() + two.size(), 2, 0) + record("Three", three.size(), 0, one.size() + two.size()),
       {"News||incoming.mai does not match its index: run TVKIX|"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(spool + "/incoming.mai", one + two + three);
    WriteFile(spool + "/incoming.tvg", c.tvg);
    WriteFile(spool + "/incoming.tva", c.tva);
    ResetStore();
    Store.area = AreaNews;
    TranscriptRestart();
    // The first two cases are refused here and never reach a save. The other two load, as each
    // record taken alone can be read, and are caught when the save compares them with the text;
    // dirty is set to make it try.
    if (LoadArea(false) == 0) {
      Store.dirty = true;
      CloseStore(true);
    }
    // Holds on both paths: whether the load or the save refused the index, not a byte of the
    // mailbox may change.
    EXPECT_EQ(ReadFile(spool + "/incoming.mai"), one + two + three);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_TRUE(Temporaries().empty());
  }
}

// An article that separator format cannot keep (here with a separator line of
// its own) leaves its text uncompacted, named in the notice.
TEST_F(StoreSave, AnArticleSeparatorFormatCannotKeepLeavesItsTextAlone) {
  std::string one = "From ann Mon Jan  1 00:00:00 2001\r\nSubject: One\r\n\r\nBody\r\n";
  // The body contains a line equal to the separator. Between separator lines it would be taken for
  // the end of the article, and "more" would be cut off.
  std::string two = "From bob Mon Jan  1 00:00:00 2001\r\nSubject: Odd\r\n\r\n\x01\x01\x01\x01\r\nmore\r\n";
  WriteFile(spool + "/incoming.mai", one + two);
  WriteFile(spool + "/incoming.tvg", "00001\r\n00002 002 incoming Inbox\r\n");
  WriteFile(spool + "/incoming.tva", "One\r\nann\r\n" + std::to_string(one.size()) + " 2 0\r\nOdd\r\nbob\r\n" +
                                         std::to_string(two.size()) + " 0 " + std::to_string(one.size()) + "\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  Store.dirty = true;
  CloseStore(true);
  EXPECT_EQ(ReadFile(spool + "/incoming.mai"), one + two);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "News||incoming.mai was not compacted: \"Odd\" cannot be stored between separator lines|"});
  // "One" is marked deleted, but its text was not removed, so its record has to stay for the index
  // to go on matching the file.
  EXPECT_NE(ReadFile(spool + "/incoming.tva").find("One\r\nann\r\n"), std::string::npos);
  EXPECT_TRUE(Temporaries().empty());
}

// The index still fits the start of the file, so each of its records would pass a place check.
// What gives the new article away is the data after the last indexed one; rebuilding the text from
// the records would silently drop it.
TEST_F(StoreSave, MailAppendedAfterIndexingIsKept) {
  std::vector<FixtureGroup> groups = WithFlags(SampleGroups(), "Budget", ARTICLE_DELETED);
  SpoolFiles old = BuildSpool(SampleGroups());
  WriteSpool(old);
  std::string appended = old.mai + "From new Tue Jan  2 00:00:00 2001\r\nSubject: New\r\n\r\nFresh\r\n";
  WriteFile(spool + "/incoming.mai", appended);
  LoadMarkSave(this, groups);
  EXPECT_EQ(ReadFile(spool + "/incoming.mai"), appended);
  EXPECT_EQ(Boxes(), std::vector<std::string>{
                         "News||incoming.mai holds articles not yet indexed: run TVKIX (it was not compacted)|"});
  // The deletion of Budget is put off with the compaction: its record stays as long as its bytes
  // do.
  EXPECT_NE(ReadFile(spool + "/incoming.tva").find("Budget\r\nBob\r\n"), std::string::npos);
}

// The store is not dirty, so the missing file alone must bring CloseStore(true) to write. The
// offsets can be taken from the article index, as it matches the news text: each group's line gets
// the offset of its first article.
TEST_F(StoreSave, MissingNewsIndexIsWrittenAgainEvenWithoutChanges) {
  SpoolFiles files = BuildSpool(SampleGroups());
  WriteSpool(files);
  std::remove((spool + "/incoming.idx").c_str());
  ASSERT_EQ(LoadArea(false), 0);
  CloseStore(true);
  EXPECT_EQ(ReadFile(spool + "/incoming.idx"), files.idx);
  EXPECT_EQ(Files(spool), Expected(files));
}

TEST_F(StoreSave, MissingNewsIndexIsNotGuessedForAMismatchedNewsFile) {
  SpoolFiles files = BuildSpool(SampleGroups());
  WriteSpool(files);
  std::remove((spool + "/incoming.idx").c_str());
  // The extra byte puts each article one further on than its record says. Offsets copied from the
  // article index would point to the wrong places, so no news index may be written at all.
  WriteFile(spool + "/incoming.nws", "Z" + files.nws);
  ASSERT_EQ(LoadArea(false), 0);
  CloseStore(true);
  EXPECT_FALSE(FileExists(spool + "/incoming.idx"));
}

TEST_F(StoreSave, MissingNewsIndexIsFoundInAMismatchedNewsFile) {
  // New indexes and mail with the old news file and no news index: a save
  // cut short just before the news file was replaced.
  std::vector<FixtureGroup> groups = WithFlags(SampleGroups(), "Hello", ARTICLE_DELETED);
  groups = WithFlags(groups, "Compilers", ARTICLE_DELETED);
  // Four files come from the finished save and the news text is then put back to its old state.
  // The article index thus gives offsets for a file that is not there yet, and the groups' starts
  // have to be looked up in the old text.
  SpoolFiles old = BuildSpool(SampleGroups()), fresh = BuildSpool(KeptGroups(groups));
  WriteSpool(fresh);
  WriteFile(spool + "/incoming.nws", old.nws);
  std::remove((spool + "/incoming.idx").c_str());
  ASSERT_EQ(LoadArea(false), 0);
  CloseStore(true);
  // alt.test's first indexed article is "Re: Hello", comp.misc's "Linkers";
  // the first region starts at the file's first article.
  size_t linkers = old.nws.find("From: Gus");
  char expected[100];
  snprintf(expected, sizeof expected, "N 00000006 alt.test\r\nN %08zu comp.misc\r\n", linkers);
  EXPECT_EQ(ReadFile(spool + "/incoming.idx"), expected);
  EXPECT_EQ(ReadFile(spool + "/incoming.nws"), old.nws);
  EXPECT_EQ(ReadFile(spool + "/incoming.tva"), fresh.tva);
}

TEST_F(StoreSave, FolderSaveDropsDeletedArticlesAndReadFlags) {
  FixtureGroup work{"Work", GROUP_MAIL, {{"Plan", "Ann"}, {"Memo", "Bob"}, {"Note", "Cy"}}};
  FixtureGroup home{"Home", GROUP_NEWS, {{"Garden", "Di"}}};
  SpoolFiles w = BuildSpool({work}), h = BuildSpool({home});
  WriteFile(folder + "/work.tva", w.tva);
  WriteFile(folder + "/work.nws", w.mai);
  WriteFile(folder + "/home.tva", h.tva);
  WriteFile(folder + "/home.nws", h.nws);
  WriteFile(folder + "/folders.tvg", "00002\r\n00003 002 work Work\r\n00001 001 home Home\r\n");
  Store.area = AreaFolders;
  ASSERT_EQ(LoadArea(false), 0);
  SelectGroup(0);
  ASSERT_EQ(OpenGroup(), 0);
  // Article 0 is "Plan", marked read, and article 1 is "Memo", marked deleted. The first shows
  // that a folder's index does not keep the read flag, the second that text, index and folder list
  // shrink together.
  Store.articles[0].flags = ARTICLE_READ;
  Store.articles[1].flags = ARTICLE_DELETED;
  Store.dirty = true;

  // Choosing the other folder saves this one first.
  SelectGroup(1);
  // The save has to happen before the new folder is loaded, because loading replaces the article
  // table that holds the unsaved flags.
  ASSERT_EQ(OpenGroup(), 0);
  FixtureGroup workKept{"Work", GROUP_MAIL, {{"Plan", "Ann"}, {"Note", "Cy"}}};
  SpoolFiles wk = BuildSpool({workKept});
  EXPECT_EQ(ReadFile(folder + "/work.tva"), wk.tva);  // read flag written as 0
  EXPECT_EQ(ReadFile(folder + "/work.nws"), wk.mai);
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00002\r\n00002 002 work Work\r\n00001 001 home Home\r\n");

  // The last article of a folder goes: its files go, folders.tvg drops it.
  Store.articles[0].flags = ARTICLE_DELETED;
  Store.dirty = true;
  CloseStore(true);
  EXPECT_FALSE(FileExists(folder + "/home.tva"));
  EXPECT_FALSE(FileExists(folder + "/home.nws"));
  // Home's line is gone and the header counts the one left. Work keeps the count of 2 from the
  // save before.
  EXPECT_EQ(ReadFile(folder + "/folders.tvg"), "00001\r\n00002 002 work Work\r\n");
  EXPECT_TRUE(Temporaries().empty());
  EXPECT_TRUE(Boxes().empty());
}

// The arguments are the target, the temporary file and the number of entries in it. With 0 both
// files go, whatever the temporary one holds; otherwise it takes the target's place, here with no
// older target left to replace.
TEST_F(StoreSave, ReplaceFileWithCountZeroRemovesTheTarget) {
  WriteFile(drive.Path("tvk_aaaaaa"), "temp");
  WriteFile(spool + "/incoming.tvg", "old");
  EXPECT_EQ(ReplaceFile("c:\\spool\\incoming.tvg", "c:\\tvk_aaaaaa", 0), 0);
  EXPECT_FALSE(FileExists(spool + "/incoming.tvg"));
  EXPECT_FALSE(FileExists(drive.Path("tvk_aaaaaa")));
  WriteFile(drive.Path("tvk_bbbbbb"), "new");
  EXPECT_EQ(ReplaceFile("c:\\spool\\incoming.tvg", "c:\\tvk_bbbbbb", 1), 0);
  EXPECT_EQ(ReadFile(spool + "/incoming.tvg"), "new");
}

// Each failure of one service call during the save: every file stays whole
// (old or new), the message names a file, and no temporary file is left once
// the next load has finished a commit that the failure stopped part way.
TEST_F(StoreSave, InjectedFailuresLeaveEveryFileOldOrNew) {
  // One deletion in the mail and one in the news, so both texts and all three indexes are due for
  // replacement and a fault can fall between any two of them.
  std::vector<FixtureGroup> groups = WithFlags(SampleGroups(), "Lunch", ARTICLE_DELETED);
  groups = WithFlags(groups, "Other", ARTICLE_DELETED);
  SpoolFiles old = BuildSpool(SampleGroups());
  SpoolFiles fresh = BuildSpool(KeptGroups(groups));
  std::map<std::string, std::string> oldFiles = Expected(old), newFiles = Expected(fresh);
  for (const char* service : {"open", "write", "close", "rename", "remove"}) {
    bool completed = false;
    // A fault "write:3" makes the third write fail. The number rises until a save ends without a
    // box, which means it made fewer calls than that and ran through; the limit of 200 ends the
    // loop if this never happens, and the check after it then fails.
    for (int n = 1; n < 200 && !completed; n++) {
      std::string fault = std::string(service) + ":" + std::to_string(n);
      SCOPED_TRACE(fault);
      for (const std::string& name : ListDir(spool)) std::remove((spool + "/" + name).c_str());
      WriteSpool(old);
      ResetStore();
      Store.area = AreaNews;
      TranscriptRestart();
      // Loaded before the fault is set, so that the count starts with the save and calls made by
      // the load do not use it up.
      ASSERT_EQ(LoadArea(false), 0);
      MarkAsIn(groups);
      setenv("TVK_FAIL", fault.c_str(), 1);
      FaultReset();
      SaveStore();
      // The fault is lifted before the store is closed and loaded again, as the recovery below has
      // to run undisturbed.
      unsetenv("TVK_FAIL");
      FaultReset();
      CloseStore(false);

      // Taken before any recovery, since this is the state the failure itself left behind.
      // Temporary files are left out because they may be incomplete.
      auto files = FilesWithoutTemporaries(spool);
      for (const auto& [name, text] : files) {
        bool whole =
            (oldFiles.count(name) && oldFiles[name] == text) || (newFiles.count(name) && newFiles[name] == text);
        EXPECT_TRUE(whole) << name;
      }
      // A commit stopped part way is finished by the next load.
      bool pending = FileExists(spool + "/incoming.xrj");
      if (pending) {
        ResetStore();
        Store.area = AreaNews;
        ASSERT_EQ(LoadArea(false), 0);
        CloseStore(false);
        EXPECT_EQ(Files(spool), newFiles);
      }
      EXPECT_TRUE(Temporaries().empty());
      std::vector<std::string> boxes = Boxes();
      completed = boxes.empty();
      if (completed) {
        EXPECT_EQ(files, newFiles);
      } else {
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].find("Error writing to c:\\") != std::string::npos ||
                    boxes[0].find("Error reading from c:\\") != std::string::npos)
            << boxes[0];
        // A failure before the commit leaves everything old.
        if (!pending && std::string(service) != "rename" && std::string(service) != "remove") {
          EXPECT_EQ(files, oldFiles);
        }
      }
    }
    EXPECT_TRUE(completed) << service;
  }
}

}  // namespace

namespace {

// A stopped save's temporary files go at the next load of the area; the
// composer's edit files, which may hold the user's text, stay.
TEST_F(StoreSave, AnEarlierSavesTemporariesGoAtTheNextLoad) {
  // The leftovers have no journal incoming.xrj beside them, so there is no commit to finish and
  // they are simply dropped.
  WriteSpool(BuildSpool(SampleGroups()));
  WriteFile(spool + "/incoming.xra", "half an index");
  WriteFile(spool + "/incoming.xr~", "half a journal");
  WriteFile(spool + "/incoming.xrk", "half an action file");
  WriteFile(folder + "/work.xrn", "half a folder");
  WriteFile(folder + "/work.xr~", "half a folder text cut back");
  WriteFile(drive.Path("tvk_abcdef"), "the user's reply");
  ASSERT_EQ(LoadArea(false), 0);
  CloseStore(false);
  EXPECT_FALSE(FileExists(spool + "/incoming.xra"));
  EXPECT_FALSE(FileExists(spool + "/incoming.xr~"));
  EXPECT_FALSE(FileExists(spool + "/incoming.xrk"));
  EXPECT_TRUE(FileExists(folder + "/work.xrn"));  // the folder area was not loaded
  ResetStore();
  Store.area = AreaFolders;
  // There is no folders.tvg, so this load cannot succeed and its result is not checked. The
  // leftovers must go all the same, which means the clean-up may not depend on the folder list
  // being found.
  LoadArea(false);
  CloseStore(false);
  EXPECT_FALSE(FileExists(folder + "/work.xrn"));
  EXPECT_FALSE(FileExists(folder + "/work.xr~"));
  // Checked by name because Temporaries() would count it: it lists each file in the root of the
  // drive that starts with "tvk_".
  EXPECT_EQ(ReadFile(drive.Path("tvk_abcdef")), "the user's reply");
}

}  // namespace
