// The current selection as the store changes it: groups and articles chosen
// only inside the tables and the current group, another group's text and
// article let go, the remembered group name across resets, growing tables
// keeping the current entries; the marks; and the store's sanity check.
#include "tests/reader/store_fixture.h"

namespace {

// Loads two groups for each test: Inbox holds articles 0 and 1, comp.misc holds article 2. The
// literal indexes in the tests rest on this layout, so one more article in Inbox would shift
// comp.misc's.
class StoreSelection : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    WriteSpool(BuildSpool(
        {{"Inbox", GROUP_MAIL, {{"One", "Al"}, {"Two", "Bo"}}}, {"comp.misc", GROUP_NEWS, {{"Three", "Cy"}}}}));
    ASSERT_EQ(LoadArea(false), 0);
  }
};

TEST_F(StoreSelection, SelectsOnlyInsideTheTablesAndTheCurrentGroup) {
  ASSERT_EQ(Store.currentGroup, &Store.groups[0]);
  // Index 2 is inside the article table, so the refusal comes from the current group's range, 0 to
  // 1, and not from the table's size.
  EXPECT_EQ(SelectArticle(2), -1);  // comp.misc's article
  EXPECT_EQ(SelectArticle(-1), -1);
  EXPECT_EQ(Store.currentArticle, nullptr);
  EXPECT_EQ(SelectArticle(1), 0);
  EXPECT_EQ(Store.currentArticle, &Store.articles[1]);
  EXPECT_EQ(Store.currentArticleIndex, 1);

  // -1 and 2 lie just outside the two-entry group table; a refused index must leave the earlier
  // selection in place.
  for (int32_t bad : {-1, 2}) EXPECT_EQ(SelectGroup(bad), -1) << bad;
  EXPECT_EQ(Store.selectedGroup, 0);
  ASSERT_EQ(OpenGroupText(), 0);
  EXPECT_EQ(SelectGroup(0), 0);
  EXPECT_NE(Store.textFile, nullptr);                   // the same group keeps its text open
  EXPECT_EQ(Store.currentArticle, &Store.articles[1]);  // and its article
  EXPECT_EQ(SelectGroup(1), 0);
  EXPECT_EQ(Store.textFile, nullptr);
  EXPECT_EQ(Store.currentGroup, &Store.groups[1]);
  EXPECT_EQ(Store.currentArticle, nullptr) << "an article of another group is not current";
  EXPECT_EQ(Store.currentArticleIndex, -1);

  ForgetArticle();
  EXPECT_EQ(Store.currentArticle, nullptr);
  EXPECT_EQ(Store.currentArticleIndex, -1);
  ForgetGroup();
  EXPECT_EQ(Store.currentGroup, nullptr);
  EXPECT_EQ(Store.selectedGroup, -1);
}

TEST_F(StoreSelection, RememberedGroupOutlivesResetsButNotANewArea) {
  SelectGroup(1);
  ASSERT_EQ(OpenGroup(), 0);
  CloseStore(false);
  ResetStore();
  EXPECT_STREQ(Store.rememberedGroup, "comp.misc");
  EnterArea(AreaFolders);
  EXPECT_EQ(Store.area, AreaFolders);
  EXPECT_STREQ(Store.rememberedGroup, "");
  EXPECT_EQ(Store.currentGroup, nullptr);
}

TEST_F(StoreSelection, GrowingTablesKeepsTheCurrentEntries) {
  SelectGroup(1);
  SelectArticle(2);
  // Three articles are in use, so the capacity must reach at least 6. Growth may move the table,
  // so the current pointer is compared with the address of entry 2 as it is afterwards.
  ReserveArticles(3);
  EXPECT_GE(Store.articleCapacity, Store.articleCount + 3);
  EXPECT_EQ(Store.currentArticle, &Store.articles[2]);
  EXPECT_STREQ(Store.currentArticle->subject, "Three");
  for (int32_t i = Store.articleCount; i < Store.articleCapacity; i++)
    EXPECT_EQ(Store.articles[i].subject, nullptr) << i;
  ReserveGroups(2);
  EXPECT_GE(Store.groupCapacity, Store.groupCount + 2);
  EXPECT_EQ(Store.currentGroup, &Store.groups[1]);
  EXPECT_STREQ(Store.currentGroup->name, "comp.misc");
  EXPECT_EQ(Store.groups[Store.groupCount].name, nullptr);
}

TEST_F(StoreSelection, MarksNoteTheGroupThatHoldsTheArticle) {
  ASSERT_FALSE(Store.dirty);
  EXPECT_FALSE(SetArticleFlags(2, Store.articles[2].flags)) << "the same flags change nothing";
  EXPECT_FALSE(Store.dirty);
  // Only the article's index is passed; the owning group has to be found from it, and here that is
  // group 1 although group 0 is current.
  EXPECT_TRUE(SetArticleFlags(2, ARTICLE_READ | ARTICLE_DELETED));
  EXPECT_EQ(Store.articles[2].flags, ARTICLE_READ | ARTICLE_DELETED);
  EXPECT_TRUE(Store.groups[1].flags & GROUP_INDEX_CHANGED) << "comp.misc holds article 2";
  EXPECT_FALSE(Store.groups[0].flags & GROUP_INDEX_CHANGED);
  EXPECT_TRUE(Store.dirty);
  RenameGroup(0, "Letters");
  EXPECT_STREQ(Store.groups[0].name, "Letters");
  char message[STORE_MESSAGE_SIZE];
  EXPECT_EQ(StoreCheck(message), 0) << message;
}

// Each case spoils one invariant of a sound store; the check names it.
TEST_F(StoreSelection, CheckFindsEachSpoiledInvariant) {
  // Pairs a piece of the expected message with the damage that provokes it. Group 0 covers
  // articles 0 and 1, so group 1 cannot start at 1; and a count of 2 for group 1 makes 2 + 2 = 4
  // against the 3 articles loaded.
  struct Case {
    const char* fault;  // a piece of the message
    void (*spoil)();
  } cases[] = {
      {"none of the areas", [] { Store.area = 7; }},
      {"articles in a table of", [] { Store.articleCount = Store.articleCapacity + 1; }},
      {"groups in a table of", [] { Store.groupCount = -1; }},
      {"current group is not", [] { Store.currentGroup = &Store.groups[1]; }},
      {"current group is not", [] { Store.selectedGroup = 5; }},
      {"not inside the current group",
       [] {
         // Index and pointer are set as a matching pair, so that group membership is the rule
         // broken.
         Store.currentArticleIndex = 2;  // comp.misc's, while Inbox is current
         Store.currentArticle = &Store.articles[2];
       }},
      {"not inside the current group", [] { Store.currentArticle = &Store.articles[1]; }},  // index says none
      {"loaded folder", [] { Store.loadedFolder = 2; }},
      {"group 1 starts at", [] { Store.groups[1].first = 1; }},
      {"the groups count 4 articles", [] { Store.groups[1].count = 2; }},
      {"article 1 has flags", [] { Store.articles[1].flags = 0x40; }},
      {"group 0 has flags", [] { Store.groups[0].flags |= 0x100; }},
      {"not dirty", [] { Store.groups[1].flags |= GROUP_TEXT_CHANGED; }},
  };
  char message[STORE_MESSAGE_SIZE];
  ASSERT_EQ(StoreCheck(message), 0) << message;
  for (const Case& c : cases) {
    // Copying Store copies its table pointers but not the entries behind them, so the entries that
    // some cases damage are saved separately.
    GroupStore sound = Store;
    GroupEntry groups[2] = {Store.groups[0], Store.groups[1]};
    ArticleEntry articles[3] = {Store.articles[0], Store.articles[1], Store.articles[2]};
    c.spoil();
    // Cleared so that text left by the case before cannot satisfy the search below.
    message[0] = '\0';
    EXPECT_EQ(StoreCheck(message), -1) << c.fault;
    EXPECT_NE(std::string(message).find(c.fault), std::string::npos) << message;
    // Store goes back first because the entries are then written through its restored table
    // pointers.
    Store = sound;
    for (int g = 0; g < 2; g++) Store.groups[g] = groups[g];
    for (int a = 0; a < 3; a++) Store.articles[a] = articles[a];
  }
  // A sound result here shows that no case's damage was left behind.
  ASSERT_EQ(StoreCheck(message), 0) << message;
}

}  // namespace
