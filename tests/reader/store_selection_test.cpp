// The current selection as the store changes it: groups and articles chosen
// only inside the tables and the current group, another group's text closed,
// the remembered group name across resets, and growing tables keeping the
// current entries.
#include "tests/reader/store_fixture.h"

namespace {

class StoreSelection : public StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    WriteSpool(BuildSpool({{"Inbox", GROUP_MAIL, {{"One", "Al"}, {"Two", "Bo"}}},
                           {"comp.misc", GROUP_NEWS, {{"Three", "Cy"}}}}));
    ASSERT_EQ(LoadArea(false), 0);
  }
};

TEST_F(StoreSelection, SelectsOnlyInsideTheTablesAndTheCurrentGroup) {
  ASSERT_EQ(Store.currentGroup, &Store.groups[0]);
  EXPECT_EQ(SelectArticle(2), -1);  // comp.misc's article
  EXPECT_EQ(SelectArticle(-1), -1);
  EXPECT_EQ(Store.currentArticle, nullptr);
  EXPECT_EQ(SelectArticle(1), 0);
  EXPECT_EQ(Store.currentArticle, &Store.articles[1]);
  EXPECT_EQ(Store.currentArticleIndex, 1);

  for (int32_t bad : {-1, 2}) EXPECT_EQ(SelectGroup(bad), -1) << bad;
  EXPECT_EQ(Store.selectedGroup, 0);
  ASSERT_EQ(OpenGroupText(), 0);
  EXPECT_EQ(SelectGroup(0), 0);
  EXPECT_NE(Store.textFile, nullptr);  // the same group keeps its text open
  EXPECT_EQ(SelectGroup(1), 0);
  EXPECT_EQ(Store.textFile, nullptr);
  EXPECT_EQ(Store.currentGroup, &Store.groups[1]);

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

}  // namespace
