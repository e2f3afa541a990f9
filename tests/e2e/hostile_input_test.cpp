// tvkix on hostile spools, each within a small heap (TVK_HEAP=4M, the bound
// the indexer keeps whatever the length of a line or a header; rules take
// about 100 bytes each on top): a malformed
// or 64 KB "From " line, a header of 1 MB without a line end, NUL bytes in a
// message, an action file of 100 000 rules and a configuration line of
// 10 000 characters. Each run ends normally with every record inside its
// file and the articles the input holds.
#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

struct HostileCase {
  const char* name;
  std::string mail;
  std::string act;
  std::vector<std::string> subjects;  // expected, in index order
  const char* heap = "4M";
};

std::vector<std::string> Subjects(const SpoolDrive& spool) {
  std::vector<std::string> subjects;
  for (const IndexedArticle& a : ReadIndex(spool)) subjects.push_back(a.subject);
  return subjects;
}

std::string ManyRules(int n) {
  std::string act;
  for (int i = 0; i < n; i++) act += "K=Srule number " + std::to_string(i) + "\r\n";
  return act + "K=Sspam\r\n";
}

TEST(HostileInput, TheIndexerStaysWithinItsHeapAndIndexesWhatIsThere) {
  std::string longFrom = "From " + std::string(64 * 1024, 'x') + "@x Mon Mar  3 09:00:00 2003\r\n";
  std::string hugeHeader = "From a@x Mon Mar  3 09:00:00 2003\r\nSubject: " + std::string(1024 * 1024, 'S');
  std::string nul = Mail("a@x", std::string("Nul\0here", 8), std::string("Body\0with\0NULs.\n", 16));
  HostileCase cases[] = {
      // "From " without a sender starts no message.
      {"malformed From line",
       "From\r\nSubject: One\r\n\r\nText.\r\nFrom \r\nSubject: Two\r\n\r\n" + Mail("b@x", "Three"),
       "",
       {"One", "Three"}},
      {"64 KB From line", longFrom + "Subject: Long\r\n\r\nText.\r\n" + Mail("b@x", "After"), "", {"Long", "After"}},
      {"1 MB header without a line end", Mail("b@x", "Before") + hugeHeader, "", {"Before", std::string(127, 'S')}},
      {"NUL bytes", nul + Mail("b@x", "After"), "", {"Nul", "After"}},
      {"100 000 rules",
       Mail("a@x", "Kept") + Mail("b@x", "spam offer") + Mail("c@x", "rule number 99999"),
       ManyRules(100000),
       {"Kept", "spam offer", "rule number 99999"},
       "16M"},  // the rules themselves: about 100 bytes each
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolDrive spool;
    spool.Put("incoming.mai", c.mail);
    if (!c.act.empty()) spool.Put("incoming.act", c.act);
    RunResult r = spool.Run({}, {{"TVK_HEAP", c.heap}});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Subjects(spool), c.subjects);
    ExpectRecordsInsideFiles(spool);
    EXPECT_TRUE(spool.Leftovers().empty());
  }
}

TEST(HostileInput, KilledByTheLastOfManyRules) {
  SpoolDrive spool;
  spool.Put("incoming.mai", Mail("a@x", "Kept") + Mail("b@x", "spam offer"));
  spool.Put("incoming.act", ManyRules(100000));
  ASSERT_EQ(spool.Run({"-c"}, {{"TVK_HEAP", "16M"}}).status, 0);
  EXPECT_EQ(Subjects(spool), std::vector<std::string>{"Kept"});
}

TEST(HostileInput, AConfigurationLineOfTenThousandCharacters) {
  // The long line is a value no setting uses; the settings around it still count.
  SpoolDrive spool("junk=" + std::string(10000, 'j') + "\nnomailthread=1\n");
  spool.Put("incoming.mai", Mail("a@x", "Alpha") + Mail("b@x", "Beta") + Mail("c@x", "Re: Alpha"));
  RunResult r = spool.Run({}, {{"TVK_HEAP", "4M"}});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Subjects(spool), (std::vector<std::string>{"Alpha", "Beta", "Re: Alpha"}));  // not threaded
}

}  // namespace
