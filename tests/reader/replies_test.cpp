// The replies area: the outgoing files as three groups, their subjects, the
// files of deleted entries removed on leaving, and "Del. replies".
#include <algorithm>

#include "reader/shell/replies.h"
#include "tests/reader/store_fixture.h"

namespace {

// Runs the replies area against files written into a temporary spool directory. Tests write their
// outgoing files first and then load, because the tables are built from what the directory holds
// at that moment; the letter after the dot picks the group. Results are read back from the shared
// Store, from the directory listing and from the message boxes that were shown. Where a question
// is expected, a key script must be in place before the call that asks it.
class Replies : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    // Set after the base SetUp so that nothing done there can replace it. LoadArea is not told the
    // area and works from this field.
    Store.area = AreaReplies;
  }

  // Replaces the script and starts it from its first key, so a second call within one test, "y"
  // after "n", answers the next question.
  void Keys(const std::string& script) {
    WriteFile(drive.Path("keys"), script);
    KeyScriptRestart();
  }

  std::vector<std::string> GroupNames() {
    std::vector<std::string> names;
    for (int32_t g = 0; g < Store.groupCount; g++) names.push_back(Store.groups[g].name);
    return names;
  }
};

TEST_F(Replies, GroupsFilesByKindWithTheirFirstLineAsSubject) {
  WriteFile(spool + "/outgoing.m01", "To: ann@example.org\r\nSubject: Lunch\r\n\r\nYes.\r\n");
  WriteFile(spool + "/outgoing.m02", "NoBlankHere\r\nmore\r\n");
  WriteFile(spool + "/outgoing.n01", "");
  WriteFile(spool + "/outgoing.s17", "Newsgroups: alt.test\r\n");
  WriteFile(spool + "/incoming.mai", "not a reply");
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_EQ(GroupNames(), (std::vector<std::string>{"Mail replies", "News replies", "Sent replies"}));
  EXPECT_EQ(Store.groups[0].flags, GROUP_MAIL);
  EXPECT_EQ(Store.groups[1].flags, GROUP_NEWS);
  EXPECT_EQ(Store.groups[2].flags, GROUP_MAIL);
  // Articles lie in one table in group order, and first is an index into it: mail takes 0 and 1,
  // news 2, sent 3.
  EXPECT_EQ(Store.groups[1].first, 2);
  EXPECT_EQ(Store.groups[2].first, 3);
  ASSERT_EQ(Store.articleCount, 4);
  // The subject is what follows the first blank of the first line, here the To: value and not the
  // Subject: header. A line without a blank is taken whole, and an empty file gives an empty
  // subject.
  EXPECT_STREQ(Store.articles[0].subject, "ann@example.org");
  EXPECT_STREQ(Store.articles[0].author, "outgoing.m01");
  // The length covers the whole file, headers included: 21 + 16 + 2 + 6 = 45 bytes, each line end
  // counting two.
  EXPECT_EQ(Store.articles[0].length, 45);
  EXPECT_EQ(Store.articles[0].offset, 0);
  EXPECT_STREQ(Store.articles[1].subject, "NoBlankHere");
  EXPECT_STREQ(Store.articles[2].subject, "");
  EXPECT_STREQ(Store.articles[3].subject, "alt.test");
  EXPECT_EQ(Store.currentArticle, &Store.articles[0]);
  EXPECT_EQ(Store.currentGroup, &Store.groups[0]);

  // Each entry is a file of its own.
  SelectGroup(2);
  // The index is the table-wide one, not a position within group 2, which has a single entry.
  ASSERT_EQ(SelectArticle(3), 0);
  ASSERT_EQ(OpenGroupText(), 0);
  EXPECT_EQ(CheckArticlePlace(Store.currentArticle), 0);
  EXPECT_EQ(ReadArticle(Store.currentArticle), "Newsgroups: alt.test\r\n");
}

TEST_F(Replies, CountingAndLoadingHandTheTablesOverWithoutTouchingTheStore) {
  WriteFile(spool + "/outgoing.m01", "To: a\r\n");
  WriteFile(spool + "/outgoing.m02", "To: b\r\n");
  WriteFile(spool + "/outgoing.s01", "To: c\r\n");
  EXPECT_EQ(CountReplies(REPLIES_MAIL), 2);
  EXPECT_EQ(CountReplies(REPLIES_NEWS), 0);
  EXPECT_EQ(CountReplies(REPLIES_SENT), 1);
  EXPECT_EQ(Store.groupCount, 0);
  ReplyTables tables{};
  char message[STORE_MESSAGE_SIZE] = "";
  ASSERT_EQ(LoadReplies(&tables, message), 0);
  EXPECT_EQ(Store.groups, nullptr);
  EXPECT_EQ(Store.articles, nullptr);
  EXPECT_EQ(Store.groupCount, 0);
  // The news group has no files and is left out, so "Sent replies" moves up to index 1.
  ASSERT_EQ(tables.groupCount, 2);
  EXPECT_EQ(tables.articleCount, 3);
  EXPECT_STREQ(tables.groups[1].name, "Sent replies");
  EXPECT_STREQ(tables.articles[2].author, "outgoing.s01");
  // Handed to the store, they are freed with it.
  Store.groups = tables.groups;
  // Counts and capacities must move together with their pointers, or the store would hold arrays
  // whose size it doesn't know.
  Store.groupCount = tables.groupCount;
  Store.groupCapacity = tables.groupCapacity;
  Store.articles = tables.articles;
  Store.articleCount = tables.articleCount;
  Store.articleCapacity = tables.articleCapacity;
}

TEST_F(Replies, OnlySentFilesMakeOneGroup) {
  WriteFile(spool + "/outgoing.s01", "To: x\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_EQ(GroupNames(), std::vector<std::string>{"Sent replies"});
}

TEST_F(Replies, NoRepliesIsSaidInABoxTitledReplies) {
  EXPECT_EQ(LoadArea(false), -2);
  // A load that finds nothing also drops the area chosen in SetUp.
  EXPECT_EQ(Store.area, -1);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Replies||There are no replies.|"});
}

TEST_F(Replies, UnreadableFileIsListedAsFileError) {
  WriteFile(spool + "/outgoing.m01", "To: ann\r\n");
  setenv("TVK_FAIL", "open:1", 1);
  FaultReset();
  // A file that can't be opened keeps its place in the list, and the load still succeeds.
  ASSERT_EQ(LoadArea(false), 0);
  EXPECT_STREQ(Store.articles[0].subject, "[file error]");
}

TEST_F(Replies, DeletedEntriesLoseTheirFilesWhenTheAreaIsLeft) {
  WriteFile(spool + "/outgoing.m01", "To: a\r\n");
  WriteFile(spool + "/outgoing.m02", "To: b\r\n");
  WriteFile(spool + "/outgoing.n01", "Newsgroups: c\r\n");
  ASSERT_EQ(LoadArea(false), 0);
  Store.articles[0].flags |= ARTICLE_DELETED;
  Store.articles[2].flags |= ARTICLE_DELETED;
  Store.articles[2].flags &= ~ARTICLE_DELETED;  // undeleted before leaving
  SaveStore();
  EXPECT_EQ(ListDir(spool).size(), 3u);  // nothing happens on save
  // Only here does the flag on entry 0 cost outgoing.m01 its file; entry 2, with its flag cleared,
  // keeps outgoing.n01.
  CloseStore(true);
  EXPECT_EQ(ListDir(spool), (std::vector<std::string>{"outgoing.m02", "outgoing.n01"}));
}

TEST_F(Replies, DeleteAllRepliesAsksAndRemovesEveryOutgoingFile) {
  DeleteAllReplies();  // nothing there: no question
  EXPECT_TRUE(Boxes().empty());

  // outgoing.x9 belongs to none of the three groups but must go too, while incoming.act must
  // survive.
  for (const char* name : {"outgoing.m01", "outgoing.n02", "outgoing.s03", "outgoing.x9", "incoming.act"})
    WriteFile(spool + "/" + name, "x");
  Keys("n");
  DeleteAllReplies();
  EXPECT_EQ(ListDir(spool).size(), 5u);
  Keys("y");
  DeleteAllReplies();
  EXPECT_EQ(ListDir(spool), std::vector<std::string>{"incoming.act"});
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Delete all replies in your spool directory?| ",
                                               "Delete all replies in your spool directory?| "}));
}

}  // namespace
