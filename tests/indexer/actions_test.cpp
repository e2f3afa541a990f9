// Action rules: the line parser and its error reports, match order and Move
// priorities, the effects on an article (killed flag, mail group) and the
// Write rule's copy with every way it can fail.
#include "indexer/actions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <tuple>

#include "kit/fault.h"
#include "kit/mem.h"
#include "store/records.h"
#include "tests/support/e2e.h"
#include "indexer/groups.h"

namespace {

using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

// The loaded rules and the fault settings are process-wide, so TearDown has to clear them or they
// would carry over into the next test. Each test gets its own TempDrive, and c: paths resolve
// inside it.
class ActionsTest : public ::testing::Test {
 protected:
  TempDrive drive;
  // The final 1 lets setenv replace the value left by the previous test, whose directory belonged
  // to another drive object.
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }
  void TearDown() override {
    ReleaseRules();
    // The variable goes first and the reset second, so that the fault code starts over without the
    // old setting.
    unsetenv("TVK_FAIL");
    FaultReset();
  }

  // Loads content as c:\rules.act; returns what went to the error stream.
  std::string Load(const std::string& content, bool nomailsort = false, int* result = nullptr) {
    WriteFile(drive.Path("rules.act"), content);
    CaptureStderr();
    int r = LoadActionFile("c:\\rules.act", nomailsort);
    if (result != nullptr) *result = r;
    return GetCapturedStderr();
  }
};

// The loader prints this before it knows whether the file can be read, so it also appears for a
// missing file.
const char kBanner[] = "Action File........c:\\rules.act\n";

std::string ErrorReport(int line, const std::string& message, const std::string& command) {
  return "*** Action file error in line " + std::to_string(line) + " - " + message + "\n  '" + command + "'\n";
}

// One input line with the rule or the report it must give. error and command are set together; a
// row with actions 0 and no error is a line that the loader skips silently.
struct ParseCase {
  const char* line;
  bool nomailsort;
  int actions;  // 0: no rule
  // nullptr for a plain Kill rule. EXPECT_STREQ takes null pointers and treats null as equal only
  // to null, so an empty string would fail here.
  const char* actionText;
  int key;
  const char* keyText;
  const char* error;    // the report's message, nullptr for none
  const char* command;  // the report's command part
};

TEST_F(ActionsTest, RuleLineCases) {
  // Blanks before the key text are kept (" x"), while a ';' comment and the blanks before it are
  // dropped. The last three rows run with nomailsort: KM01Lists shrinks to a plain Kill, the Write
  // rule vanishes without a report, but a bad Move priority is still reported.
  const ParseCase cases[] = {
      {"K=Sfree money ; spam", false, ACTION_KILL, nullptr, KEY_SUBJECT, "free money", nullptr, nullptr},
      {"K= S x", false, ACTION_KILL, nullptr, KEY_SUBJECT, " x", nullptr, nullptr},
      {"KK=Fbob\r", false, ACTION_KILL, nullptr, KEY_FROM, "bob", nullptr, nullptr},
      {"M10Lists=Fx", false, ACTION_MOVE, "10Lists", KEY_FROM, "x", nullptr, nullptr},
      {"km01Lists=tlists", false, ACTION_KILL | ACTION_MOVE, "01Lists", KEY_TO, "lists", nullptr, nullptr},
      {"W\\notes\\jobs.txt=Sjob", false, ACTION_WRITE, "\\notes\\jobs.txt", KEY_SUBJECT, "job", nullptr, nullptr},
      {"KWc:\\save.txt=Fbob", false, ACTION_KILL | ACTION_WRITE, "c:\\save.txt", KEY_FROM, "bob", nullptr, nullptr},
      {"M5Lists=Flist", false, 0, nullptr, 0, nullptr, "Missing 'Move' Priority", "M5Lists"},
      {"M05=Fx", false, 0, nullptr, 0, nullptr, "Missing text after command", "M05"},
      {"W=Sx", false, 0, nullptr, 0, nullptr, "Missing text after command", "W"},
      {"  Z =Fx", false, 0, nullptr, 0, nullptr, "Unrecognised command", "  Z "},
      {"K M01x=Fx", false, 0, nullptr, 0, nullptr, "Unrecognised command", "K M01x"},
      {"K=Qx", false, 0, nullptr, 0, nullptr, "Unrecognised Key", "K"},
      {"K=S", false, 0, nullptr, 0, nullptr, "Missing Key text", "K"},
      {"K=S   ; only blanks after the letter", false, 0, nullptr, 0, nullptr, "Missing Key text", "K"},
      {"no equals sign", false, 0, nullptr, 0, nullptr, nullptr, nullptr},
      {"=Sx", false, 0, nullptr, 0, nullptr, nullptr, nullptr},
      {"K=  ", false, 0, nullptr, 0, nullptr, nullptr, nullptr},
      {"; K=Sx", false, 0, nullptr, 0, nullptr, nullptr, nullptr},
      {"KM01Lists=Fbob", true, ACTION_KILL, nullptr, KEY_FROM, "bob", nullptr, nullptr},
      {"W\\x.txt=Sy", true, 0, nullptr, 0, nullptr, nullptr, nullptr},
      {"M5Lx=Fx", true, 0, nullptr, 0, nullptr, "Missing 'Move' Priority", "M5Lx"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.line);
    int result = -1;
    std::string err = Load(std::string(c.line) + "\r\n", c.nomailsort, &result);
    // A refused line does not fail the load: the result is 1 for the error rows too.
    EXPECT_EQ(result, 1);
    EXPECT_EQ(err, kBanner + (c.error ? ErrorReport(1, c.error, c.command) : std::string()));
    // T rules are kept in AddressRules, S and F rules in HeaderRules. The sum of both counts below
    // catches a line that was stored twice.
    const ActionRule* rule = c.key == KEY_TO ? AddressRules.first : HeaderRules.first;
    EXPECT_EQ(HeaderRules.count + AddressRules.count, c.actions != 0 ? 1 : 0);
    if (c.actions == 0 || rule == nullptr) continue;
    EXPECT_EQ(rule->actions, c.actions);
    EXPECT_STREQ(rule->actionText, c.actionText);
    EXPECT_EQ(rule->key, c.key);
    EXPECT_STREQ(rule->keyText, c.keyText);
  }
}

// Every line read counts, comment, empty and ignored lines included, and a
// line over 254 characters counts as two.
TEST_F(ActionsTest, ErrorsCarryPhysicalLineNumbers) {
  std::string longLine = "K=S" + std::string(251, 'a') + "tail=Fx";
  std::string err = Load("; comment\r\n\r\nignored\r\nX=Fa\n" + longLine + "\r\nK=Q\r\nK=Sok\r\n");
  EXPECT_EQ(err, kBanner + ErrorReport(4, "Unrecognised command", "X") +
                     ErrorReport(6, "Unrecognised command", "tail") + ErrorReport(7, "Unrecognised Key", "K"));
  // Must stop here on failure, as first and last are dereferenced next.
  ASSERT_EQ(HeaderRules.count, 2);
  EXPECT_EQ(std::string(HeaderRules.first->keyText), std::string(251, 'a'));
  EXPECT_STREQ(HeaderRules.last->keyText, "ok");
}

TEST_F(ActionsTest, MissingFileAndReloading) {
  CaptureStderr();
  // A missing file gives result 0 and no error report, only the banner.
  EXPECT_EQ(LoadActionFile("c:\\none.act", false), 0);
  EXPECT_EQ(GetCapturedStderr(), "Action File........c:\\none.act\n");
  // One rule for each list. The next file has no T rule, so an address list that was not emptied
  // on loading would show.
  Load("K=Sa\r\nK=Tb\r\n");
  EXPECT_TRUE(HasAddressRules());
  Load("K=Sc\r\n");  // a new load replaces the rules
  EXPECT_EQ(HeaderRules.count, 1);
  EXPECT_FALSE(HasAddressRules());
  ReleaseRules();
  EXPECT_EQ(HeaderRules.first, nullptr);
  ReleaseRules();  // releasing empty lists does nothing
}

// With this handler installed a failed allocation comes back to the loader, which can then report
// it and stop.
int FailingHandler(size_t) { return 0; }

TEST_F(ActionsTest, OutOfMemoryStopsLoadingAndKeepsEarlierRules) {
  MemFailHandler previous = SetMemFailHandler(FailingHandler);
  WriteFile(drive.Path("rules.act"), "K=Sfirst\r\nK=Ssecond\r\nK=Sthird\r\n");
  setenv("TVK_FAIL", "alloc:2", 1);
  FaultReset();
  CaptureStderr();
  int result = LoadActionFile("c:\\rules.act", false);
  std::string err = GetCapturedStderr();
  // The handler is global and TearDown does not restore it, so it is put back before any check can
  // end the test.
  SetMemFailHandler(previous);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(err, std::string(kBanner) + "*** Action file error in line 2 - Out of memory\n");
  ASSERT_EQ(HeaderRules.count, 1);
  EXPECT_STREQ(HeaderRules.first->keyText, "first");
}

// Random bytes, NULs, runs of '=' and ';' and a line of 100 000 characters:
// the loader reads to the end without crashing or looping.
TEST_F(ActionsTest, GarbageFilesNeverCrash) {
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  const char letters[] = "=;KMWkmwFSTfst0123456789 \t\r\n\x01\xff";
  // sizeof minus 1 leaves out the literal's own terminator; the NUL is then added on purpose, with
  // an explicit length, because a plain string literal would lose it.
  const std::string alphabet = std::string(letters, sizeof letters - 1) + std::string(1, '\0');
  for (int round = 0; round < 20; round++) {
    std::string content;
    // Odd rounds draw from characters that mean something to the parser, so that more lines get
    // past its first checks. Even rounds use all 256 byte values.
    for (int i = 0; i < 4000; i++)
      content += round % 2 ? alphabet[rng() % alphabet.size()] : static_cast<char>(rng() % 256);
    if (round == 0) content += std::string(100000, 'K') + "=Sx";
    int result = 0;
    Load(content, round % 3 == 0, &result);
    EXPECT_EQ(result, 1);
    // A rule without key text must be refused at loading, whatever the bytes around it.
    for (const ActionRule* r = HeaderRules.first; r != nullptr; r = r->next) EXPECT_NE(r->keyText[0], '\0');
  }
}

struct FindCase {
  const char* text;
  const char* key;
  bool found;
};

TEST(FindTextNoCase, Cases) {
  // "aab" with "ab" needs a fresh start at the second letter after a partial match at the first.
  // An empty key finds nothing, unlike with strstr. Case folding covers ASCII only, so the bytes
  // C4 and E4 stay different.
  const FindCase cases[] = {
      {"Free MONEY now", "money", true},
      {"abc", "ABC", true},
      {"aab", "ab", true},
      {"ab", "abc", false},
      {"", "x", false},
      {"abc", "", false},
      {"\xC4rger", "\xE4rger", false},
      {"x (no subject)", "NO SUBJ", true},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.key);
    EXPECT_EQ(FindTextNoCase(c.text, c.key), c.found);
  }
}

TEST_F(ActionsTest, MovePriorityOrderAndCounts) {
  // A Move rule is taken, and counted, only if its number is lower than that of the rule already
  // held. M20 is taken first and M05High replaces it; M05Other is equal and M10 higher, so both
  // are passed over, and carol is not in the author.
  Load("M20Low=Fbob\r\nM05High=Fbob\r\nM05Other=Fbob\r\nM10Mid=Fbob\r\nM19Never=Fcarol\r\n");
  // Matches is global, so it is emptied before each new article; otherwise an earlier Move could
  // still hold the place.
  ClearMatches();
  EXPECT_EQ(MatchHeaderRules("subject", "Bob <b@x>"), 2);  // 20, then 05; the others do not improve it
  ASSERT_NE(Matches.move, nullptr);
  EXPECT_STREQ(Matches.move->actionText, "05High");
  EXPECT_EQ(Matches.kill, nullptr);
  EXPECT_EQ(Matches.write, nullptr);

  // 09 must be read as decimal 9 to beat 10; as an octal number it would be invalid.
  Load("M10Ten=Fx\r\nM09Nine=Fx\r\nM19=Fx\r\n");  // M19 has no name: refused
  ClearMatches();
  MatchHeaderRules("", "x");
  EXPECT_STREQ(Matches.move->actionText, "09Nine");
}

TEST_F(ActionsTest, KillWriteAndKeys) {
  Load("WA.txt=Sreport\r\nK=Fspammer\r\nWB.txt=Sreport\r\nKM01Lists=Slist\r\nK=Sno subj\r\nK=Tme@x\r\n");
  ClearMatches();
  // Both Write rules count, since a later one simply replaces the earlier; there is no priority as
  // with Move.
  EXPECT_EQ(MatchHeaderRules("Weekly report", "ann"), 2);
  EXPECT_STREQ(Matches.write->actionText, "B.txt");  // the last Write rule wins
  EXPECT_EQ(Matches.kill, nullptr);

  ClearMatches();
  EXPECT_EQ(MatchHeaderRules("spammer", "ann"), 0);  // F looks at the author only
  // Three from two rules: K=Fspammer gives one, and KM01Lists gives one for its Kill and one for
  // its Move. The later Kill replaces the first, hence "list".
  EXPECT_EQ(MatchHeaderRules("mailing list", "Spammer"), 3);
  EXPECT_STREQ(Matches.kill->keyText, "list");
  EXPECT_STREQ(Matches.move->actionText, "01Lists");

  ClearMatches();
  EXPECT_EQ(Matches.kill, nullptr);
  EXPECT_EQ(MatchHeaderRules("(no subject)", "(unknown)"), 1);
  EXPECT_EQ(MatchHeaderRules("me@x", "me@x"), 0);  // T rules are address rules
  EXPECT_EQ(MatchAddressRules("Me@X.org"), 1);
  EXPECT_EQ(MatchAddressRules("other@y"), 0);
}

// Rules are found in one pass over each value; whatever the key's length, case
// or place, and however many rules match, the result is the plain search's.
TEST_F(ActionsTest, RulesFindWhatTheLetterByLetterSearchFinds) {
  const char* const keys[] = {"a", "Ab", "abc", "BCD", "abcd", "xyz", "\xE4rg", "g@x.org", "b c", "cdx"};
  // In the last value "abcd" occurs only at the very end, after 1099 letters that each start a
  // match and fail.
  const std::string values[] = {"abcd",
                                "ABC",
                                "xabcx",
                                "zzabc",
                                "a",
                                "ab",
                                "",
                                "\xE4rger",
                                "say B C D",
                                "Long text ending in ABCD",
                                "nothing here",
                                "G@X.ORG",
                                std::string(1100, 'a') + "bcd"};
  for (const char* key : keys) {
    for (const char* letter : {"S", "F", "T"}) {
      Load(std::string("K=") + letter + key + "\r\n");
      for (const std::string& value : values) {
        SCOPED_TRACE(std::string(letter) + key + " in " + value.substr(0, 40));
        // The plain search, checked on its own above, serves as the reference.
        bool expected = FindTextNoCase(value.c_str(), key);
        ClearMatches();
        // The letter decides which argument carries the value. The other gets "-", which contains
        // none of the keys, so a rule that looked at the wrong field would find nothing.
        int found = letter[0] == 'T'   ? MatchAddressRules(value.c_str())
                    : letter[0] == 'S' ? MatchHeaderRules(value.c_str(), "-")
                                       : MatchHeaderRules("-", value.c_str());
        EXPECT_EQ(found, expected ? 1 : 0);
      }
    }
  }
  // Many rules matching one value: all taken, in file order.
  std::string many;
  // The letters repeat after 26 rules, so rule 79, the last, has 79 % 26 = 1, which is 'b'. All 80
  // match the alphabet, and M07 and then the better M03 bring the count to 82.
  for (int i = 0; i < 80; i++) many += "K=S" + std::string(1, static_cast<char>('a' + i % 26)) + "\r\n";
  many += "M07Last=Sz\r\nM03First=Sa\r\n";
  Load(many);
  ClearMatches();
  EXPECT_EQ(MatchHeaderRules("abcdefghijklmnopqrstuvwxyz", "-"), 82);
  EXPECT_STREQ(Matches.move->actionText, "03First");
  EXPECT_STREQ(Matches.kill->keyText, "b");  // the last matching Kill rule in the file
}

// Starts with one mail group at index 0 and a news group "Lists" at index 1. Mail groups come
// first in the table, and mailGroupCount marks where they end.
class ApplyTest : public ActionsTest {
 protected:
  void SetUp() override {
    ActionsTest::SetUp();
    Groups = GroupTable{};
    AddGroup(0, true, "me@x", GROUP_MAIL, 0);
    Groups.mailGroupCount = 1;
    AddGroup(1, true, "Lists", GROUP_NEWS, 0);
  }
  void TearDown() override {
    ReleaseGroups();
    ActionsTest::TearDown();
  }
  // Zeroed, so that the flags compare equal to ARTICLE_DELETED alone after a Kill.
  SpoolArticle article{};
};

TEST_F(ApplyTest, MoveFindsOrCreatesMailGroups) {
  Load("KM01lists=Fbob\r\nM02ME@X=Fann\r\n");
  ClearMatches();
  MatchHeaderRules("s", "bob");
  int32_t target = 0;
  // False because no Write rule matched; the Write test below gets true. The Kill and Move effects
  // do not show in the result.
  EXPECT_FALSE(ApplyActions(&article, &target, true, 1234));
  EXPECT_EQ(article.flags, ARTICLE_DELETED);
  // A news group of the same name does not count: a mail group is made after the mail groups.
  ASSERT_EQ(Groups.count, 3);
  EXPECT_EQ(Groups.mailGroupCount, 2);
  // The new group takes index 1 and pushes the news group from 1 to 2, so indexes of news groups
  // held from before the call are out of date. Its startOffset is the last argument, 1234.
  EXPECT_EQ(target, 1);
  EXPECT_STREQ(Groups.entries[1].name, "lists");
  EXPECT_EQ(Groups.entries[1].type, GROUP_MAIL);
  EXPECT_EQ(Groups.entries[1].startOffset, 1234);
  EXPECT_STREQ(Groups.entries[2].name, "Lists");
  EXPECT_EQ(Groups.entries[2].type, GROUP_NEWS);

  target = 0;
  EXPECT_FALSE(ApplyActions(&article, &target, true, 99));  // found again, not made twice
  EXPECT_EQ(target, 1);
  EXPECT_EQ(Groups.count, 3);

  ClearMatches();
  MatchHeaderRules("s", "ann");
  // Starts away from 0 so that the move to the inbox is visible.
  target = 1;
  ApplyActions(&article, &target, true, 0);
  EXPECT_EQ(target, 0);  // names compare without case: the inbox

  ClearMatches();
  MatchHeaderRules("s", "bob");
  target = 2;
  // With false the Move to "lists" at index 1 is ignored and the target stays at 2.
  ApplyActions(&article, &target, false, 0);  // no effect on news
  EXPECT_EQ(target, 2);
}

TEST_F(ApplyTest, WriteRuleCopiesTheArticle) {
  Load("Wc:\\out.txt=Sx\r\n");
  WriteFile(drive.Path("spool.nws"), "0123456789abcdefghijklmnopqrstuvwxyz");
  DosFile* spool = DosOpen("c:\\spool.nws", "rb");
  ASSERT_NE(spool, nullptr);
  // An odd place to stand: WriteArticleOut has to seek to the article and must put the position
  // back, as its caller goes on reading there.
  DosSeek(spool, 30, SEEK_SET);
  ClearMatches();
  MatchHeaderRules("x", "a");
  int32_t target = 0;
  EXPECT_TRUE(ApplyActions(&article, &target, true, 0));
  // The shorter text comes second, so bytes left over from "abcde" would show behind "012".
  for (auto [offset, length, expected] :
       {std::tuple<int64_t, int64_t, const char*>{10, 5, "abcde"}, {0, 3, "012"}}) {  // each article replaces the file
    article.offset = offset;
    article.length = length;
    CaptureStderr();
    WriteArticleOut(&article, spool);
    EXPECT_EQ(GetCapturedStderr(), "\n    Writing file: c:\\out.txt");
    EXPECT_EQ(ReadFile(drive.Path("out.txt")), expected);
    EXPECT_EQ(DosTell(spool), 30);
  }
  ClearMatches();
  CaptureStderr();
  WriteArticleOut(&article, spool);  // no Write rule matched: nothing happens
  EXPECT_EQ(GetCapturedStderr(), "");
  DosClose(spool);
}

// A failed create, write or close and a copy cut short by the end of the
// spool file are all reported; none passes for written.
TEST_F(ApplyTest, WriteRuleFailuresAreReported) {
  WriteFile(drive.Path("spool.nws"), "0123456789abcdefghijklmnopqrstuvwxyz");
  // The report stands alone in each row: the "Writing file" message appears only after a complete
  // copy. In the last row 500 bytes are asked for, but only 26 of the file's 36 follow offset 10.
  struct {
    const char* rule;
    const char* fail;
    int64_t length;
    const char* report;
  } cases[] = {
      {"Wc:\\missing\\out.txt=Sx\r\n", "", 5, "\nError opening file c:\\missing\\out.txt\n"},
      {"Wc:\\out.txt=Sx\r\n", "write:1", 5, "\n    Error writing file c:\\out.txt"},
      {"Wc:\\out.txt=Sx\r\n", "close:1", 5, "\n    Error writing file c:\\out.txt"},
      {"Wc:\\out.txt=Sx\r\n", "", 500, "\n    Error writing file c:\\out.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fail);
    Load(c.rule);
    DosFile* spool = DosOpen("c:\\spool.nws", "rb");
    ASSERT_NE(spool, nullptr);
    DosSeek(spool, 7, SEEK_SET);
    ClearMatches();
    MatchHeaderRules("x", "a");
    article.offset = 10;
    article.length = c.length;
    // Set only after the rules are loaded and the spool is open, so that the counting starts with
    // the calls of WriteArticleOut.
    setenv("TVK_FAIL", c.fail, 1);
    FaultReset();
    CaptureStderr();
    WriteArticleOut(&article, spool);
    EXPECT_EQ(GetCapturedStderr(), c.report);
    unsetenv("TVK_FAIL");
    FaultReset();
    // The spool position is restored after a failure as well.
    EXPECT_EQ(DosTell(spool), 7);
    DosClose(spool);
  }
}

}  // namespace
