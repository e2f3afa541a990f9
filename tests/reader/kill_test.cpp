// Kill entries: the matching articles deleted before the question, and the
// line appended to the action file as confirmed, edited, cleared or declined,
// on a line of its own even when the user's last line has no line end.
#include "reader/shell/kill.h"
#include "tests/reader/store_fixture.h"

namespace {

// Runs the kill command on a small loaded news group and compares both of its effects: the deleted
// flags in the store and the text of the action file. SetUp writes the spool and loads it, Kill
// answers the question from a key script, and Deleted reads the flags back. The store outlives a
// single Kill call, so a test that kills repeatedly must clear the flags and the action file in
// between.
class KillTest : public StoreTest {
 public:
  // Articles 0 and 1 share a subject apart from "Re:", and 0 and 2 share an author, so a kill by
  // subject and one by author give different sets.
  std::vector<FixtureGroup> groups = {
      {"alt.test",
       GROUP_NEWS,
       {{"Palmtops and more", "Cy"},
        {"Re: Palmtops and more", "Di"},
        {"Other", "Cy"},
        {"A subject that is much longer than forty characters", "Ed"}}},
  };

  void SetUp() override {
    StoreTest::SetUp();
    WriteSpool(BuildSpool(groups));
    ASSERT_EQ(LoadArea(true), 0);
  }

  // AddKillEntry is told only whether to go by subject, so the article has to be made current
  // first. The keys are written before the restart so that the script begins with this call's
  // keys.
  int Kill(int article, bool bySubject, const std::string& keys) {
    WriteFile(drive.Path("keys"), keys);
    KeyScriptRestart();
    EXPECT_EQ(SelectArticle(article), 0) << "article " << article << " is in the current group";
    return AddKillEntry(bySubject);
  }

  // Indexes come out in ascending order, so the result can be compared directly with a literal
  // list.
  std::vector<int> Deleted() {
    std::vector<int> deleted;
    for (int32_t i = 0; i < Store.articleCount; i++)
      if (Store.articles[i].flags & ARTICLE_DELETED) deleted.push_back(i);
    return deleted;
  }
};

TEST_F(KillTest, TheLineIsAppendedAsConfirmed) {
  struct Case {
    const char* name;
    int article;
    bool bySubject;
    // An empty before means that the action file does not exist when the case starts.
    std::string before, keys, after;
    std::vector<int> deleted;
  } cases[] = {
      {"subject", 0, true, "", "Enter", "K=SPalmtops and more\r\n", {0, 1}},
      {"author", 2, false, "M=x\r\n", "Enter", "M=x\r\nK=FCy\r\n", {0, 2}},
      {"no line end", 2, false, "K=Sspam", "Enter", "K=Sspam\r\nK=FCy\r\n", {0, 2}},
      {"edited", 0, true, "", "Backspace Backspace Backspace Backspace Backspace Enter", "K=SPalmtops and\r\n", {0, 1}},
      {"cleared", 2, false, "", "Backspace Backspace Enter", "K=F\r\n", {0, 2}},
      {"cut to forty",
       3,
       true,
       "",
       "Enter",
       "K=SA subject that is much longer than forty\r\n",
       {3}},  // the box cuts trailing blanks
      {"declined", 0, true, "K=Sspam\r\n", "Esc", "K=Sspam\r\n", {0, 1}},
      {"cancelled", 0, true, "", "Tab Enter", "", {0, 1}},
  };
  for (const Case& c : cases) {
    // Without this the articles deleted by the case before would be counted again.
    for (int32_t i = 0; i < Store.articleCount; i++) Store.articles[i].flags = 0;
    std::remove((spool + "/incoming.act").c_str());
    if (!c.before.empty()) WriteFile(spool + "/incoming.act", c.before);
    EXPECT_EQ(Kill(c.article, c.bySubject, c.keys), 0) << c.name;
    EXPECT_EQ(ReadFile(spool + "/incoming.act"), c.after) << c.name;
    // The expected list is the same whether the box was confirmed or declined, since the deletion
    // does not wait for the answer. In the edited case five Backspaces remove " more" from the
    // line, yet articles 0 and 1 are both deleted.
    EXPECT_EQ(Deleted(), c.deleted) << c.name;
  }
}

TEST_F(KillTest, AnActionFileThatCannotBeOpenedIsReportedAndTheKillStays) {
  // The fault is set only now, after SetUp has loaded the group, so it strikes the kill and not
  // the load.
  setenv("TVK_FAIL", "open:1+", 1);
  FaultReset();
  EXPECT_EQ(Kill(0, true, "Enter"), -1);
  unsetenv("TVK_FAIL");
  FaultReset();
  EXPECT_EQ(Deleted(), (std::vector<int>{0, 1}));
  ASSERT_FALSE(Boxes().empty());
  EXPECT_EQ(Boxes().back(), "Act File Error||Cannot append to file:||c:\\spool\\incoming.act|");
}

}  // namespace
