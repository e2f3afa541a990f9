// Delivery after delivery: a fetcher appends to the spool, tvkix indexes, tvk
// reads, deletes and saves, and the next delivery comes. The reader's marks
// survive each run of tvkix, and what is appended after a compaction is
// indexed message by message and saved in separator lines.
#include <functional>

#include "tests/e2e/indexer_support.h"
#include "tests/support/spool_model.h"

using namespace ix;

namespace {

// Sets the flags of the records of incoming.tva by subject, as the reader's
// save would after reading, filing or writing them.
void MarkBySubject(const SpoolDrive& spool, const std::map<std::string, int>& flags) {
  std::string tva;
  for (const IndexedArticle& a : ReadIndex(spool)) {
    auto it = flags.find(a.subject);
    tva += ix::Record(a.subject, a.author, a.length, it != flags.end() ? it->second : a.flags, a.offset);
  }
  spool.Put("incoming.tva", tva);
}

std::map<std::string, int> FlagsBySubject(const SpoolDrive& spool) {
  std::map<std::string, int> flags;
  for (const IndexedArticle& a : ReadIndex(spool)) flags[a.subject] = a.flags;
  return flags;
}

struct FormatCase {
  const char* name;
  std::function<std::string(const std::string&, const std::string&)> article;
  bool news, separated;
};

// Two deliveries with reading, filing and own messages between them: the
// marks stay on their articles, with and without compression, and a killed
// article keeps its kill as well.
TEST(Delivery, MarksSurviveTheNextDelivery) {
  const FormatCase formats[] = {
      {"mailbox", [](auto& f, auto& s) { return Mail(f, s); }, false, false},
      {"bare news", [](auto& f, auto& s) { return News(f, s); }, true, false},
      {"separator mail", [](auto& f, auto& s) { return Separated({Mail(f, s)}); }, false, true},
      {"separator news", [](auto& f, auto& s) { return Separated({News(f, s)}); }, true, true},
  };
  for (const FormatCase& format : formats) {
    for (bool compress : {false, true}) {
      SCOPED_TRACE(std::string(format.name) + (compress ? " -c" : ""));
      SpoolDrive spool("nomailthread=1\nnonewsthread=1\n");
      const char* file = format.news ? "incoming.nws" : "incoming.mai";
      std::string first;
      for (const char* s : {"One", "Two", "Three", "Four", "Spam"}) first += format.article("a@x", s);
      spool.Put(file, first);
      if (format.news && format.separated) spool.Put("incoming.idx", "N 00000006 alt.a\r\n");
      spool.Put("incoming.act", "K=SSpam\r\n");
      std::vector<std::string> args;
      if (compress) args.push_back("-c");
      ASSERT_EQ(spool.Run(args).status, 0);
      MarkBySubject(spool, {{"One", 1}, {"Two", 5}, {"Three", 8}, {"Spam", 3}});
      // After a compression the file is in separator format; until the reader
      // saves, news then needs the index tvkix cannot write.
      if (format.news && compress)
        spool.Put("incoming.idx", format.separated ? "N 00000006 alt.a\r\n" : "N 00000006 News\r\n");
      bool nowSeparated = format.separated || compress;
      std::string next = format.article("b@x", "Five");
      if (nowSeparated && !format.separated)
        next = Separated({format.news ? News("b@x", "Five") : Mail("b@x", "Five")});
      spool.Put(file, spool.Get(file) + next);
      ASSERT_EQ(spool.Run(args).status, 0);
      std::map<std::string, int> expected = {{"One", 1}, {"Two", 5}, {"Three", 8}, {"Four", 0}, {"Five", 0}};
      if (!compress) expected["Spam"] = 3;
      EXPECT_EQ(FlagsBySubject(spool), expected);
      ExpectRecordsInsideFiles(spool);
    }
  }
}

// A previous index that cannot be trusted carries no mark, and the run goes on.
TEST(Delivery, UntrustedPreviousIndexCarriesNoMarks) {
  std::string one = Mail("a@x", "One"), two = Mail("b@x", "Two");
  const std::string good =
      ix::Record("One", "a@x", one.size(), 1, 0) + ix::Record("Two", "b@x", two.size(), 1, one.size());
  struct Case {
    const char* name;
    std::string tvg, tva;
  } cases[] = {
      {"missing group index", "", good},
      {"record cut short", "00001\r\n00002 002 incoming ann@example.org\r\n", good.substr(0, good.size() - 4)},
      {"more records than counted", "00001\r\n00001 002 incoming ann@example.org\r\n", good},
      {"other file base", "00001\r\n00002 002 private ann@example.org\r\n", good},
      {"other subject at the place", "00001\r\n00002 002 incoming ann@example.org\r\n",
       ix::Record("Old", "a@x", one.size(), 1, 0) + ix::Record("Two", "b@x", two.size() + 1, 1, one.size())},
      {"news marks for the mail file", "00001\r\n00002 001 incoming alt.a\r\n", good},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolDrive spool;
    spool.Put("incoming.mai", one + two);
    if (!c.tvg.empty()) spool.Put("incoming.tvg", c.tvg);
    spool.Put("incoming.tva", c.tva);
    RunResult r = spool.Run();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FlagsBySubject(spool), (std::map<std::string, int>{{"One", 0}, {"Two", 0}}));
  }
}

// tvk run headless on the spool with a key script; fails the test on a box.
RunResult Tvk(const SpoolDrive& spool, const std::string& keys) {
  WriteFile(spool.drive.Path("keys.txt"), keys + "\n");
  RunResult r = RunProgram("tvk", {}, spool.drive,
                           {{"TVK_DISPLAY", "headless"},
                            {"TVK_KEYS", spool.drive.Path("keys.txt")},
                            {"TVK_TRANSCRIPT", spool.drive.Path("transcript.txt")}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(EventsOfKind(ReadTranscript(spool.drive.Path("transcript.txt")), "box").empty())
      << "a message box was shown";
  return r;
}

// The text as a Linux fetcher writes it: LF line ends.
std::string LfOnly(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::vector<std::string> Subjects(const SpoolDrive& spool) {
  std::vector<std::string> subjects;
  for (const IndexedArticle& a : ReadIndex(spool)) subjects.push_back(a.subject);
  return subjects;
}

// After the reader's save (or tvkix -c) has put incoming.mai into separator
// format, the messages a fetcher appends are indexed one by one, the reader
// accepts them, and its next save encloses each in separator lines.
TEST(Delivery, MailAppendedAfterACompactionIsIndexedMessageByMessage) {
  for (bool byReader : {true, false}) {
    for (int appended : {1, 2, 50}) {
      SCOPED_TRACE(std::string(byReader ? "reader save, " : "tvkix -c, ") + std::to_string(appended));
      SpoolDrive spool("folder=c:\\fo\nnomailthread=1\n");
      std::string a = Mail("a@x", "One"), b = Mail("b@x", "Two"), c = Mail("c@x", "Three");
      spool.Put("incoming.mai", a + b + c);
      if (byReader) {
        ASSERT_EQ(spool.Run().status, 0);
        // Read One, delete Two: the save compacts into separator format.
        Tvk(spool, "Enter Enter Esc Down Del Esc Esc Q");
      } else {
        spool.Put("incoming.act", "K=STwo\r\n");
        ASSERT_EQ(spool.Run({"-c"}).status, 0);
        MarkBySubject(spool, {{"One", 1}});
        spool.Put("incoming.act", "");
      }
      ASSERT_EQ(spool.Get("incoming.mai"), Separated({a, c}));
      std::string tail;
      std::vector<std::string> expected = {"One", "Three"};
      std::vector<std::string> tails;
      for (int i = 0; i < appended; i++) {
        tails.push_back(Mail("n" + std::to_string(i) + "@x", "New " + std::to_string(i)));
        tail += tails.back();
        expected.push_back("New " + std::to_string(i));
      }
      // After the reader's save the fetcher appends with LF line ends; they
      // are converted, and the enclosed articles keep their places.
      spool.Put("incoming.mai", Separated({a, c}) + (byReader ? LfOnly(tail) : tail));
      ASSERT_EQ(spool.Run().status, 0);
      EXPECT_EQ(spool.Get("incoming.mai"), Separated({a, c}) + tail);
      EXPECT_EQ(Subjects(spool), expected);
      EXPECT_EQ(FlagsBySubject(spool)["One"], 1);
      ExpectRecordsInsideFiles(spool);
      // Delete the first appended message (the third article) in the reader:
      // the save accepts the tail and encloses the rest.
      Tvk(spool, "Enter Down Down Del Esc Esc Q");
      std::vector<std::string> kept = {a, c};
      kept.insert(kept.end(), tails.begin() + 1, tails.end());
      EXPECT_EQ(spool.Get("incoming.mai"), Separated(kept));
      expected.erase(expected.begin() + 2);
      EXPECT_EQ(Subjects(spool), expected);
    }
  }
}

// LF-only mail appended to a mailbox that is CR LF already is converted
// (every LF-only line, not just a first one), the earlier messages keep their
// places and marks, and a file all CR LF is left as it is.
TEST(Delivery, LfOnlyMailAppendedToAConvertedMailboxIsConverted) {
  SpoolDrive spool("nomailthread=1\n");
  std::string a = Mail("a@x", "One"), b = Mail("b@x", "Two"), c = Mail("c@x", "Three");
  spool.Put("incoming.mai", LfOnly(a + b));
  ASSERT_EQ(spool.Run().status, 0);
  ASSERT_EQ(spool.Get("incoming.mai"), a + b);
  MarkBySubject(spool, {{"One", 1}, {"Two", 4}});
  // A line with a CR inside it and an LF-only last line without end.
  std::string mixed = LfOnly(c) + "a CR\r inside\nno end";
  spool.Put("incoming.mai", a + b + mixed);
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_EQ(spool.Get("incoming.mai"), a + b + c + "a CR\r inside\r\nno end\r\n");
  EXPECT_EQ(FlagsBySubject(spool), (std::map<std::string, int>{{"One", 1}, {"Two", 4}, {"Three", 0}}));
  ExpectRecordsInsideFiles(spool);
}

// News fetched as an rnews batch with LF line ends: tvkix converts it and
// splits it by the counts; the reader deletes an article and its save drops
// the batch lines and encloses the rest in separator lines.
TEST(Delivery, RnewsBatchIsReadAndSavedWithoutItsBatchLines) {
  SpoolDrive spool("folder=c:\\fo\nnonewsthread=1\n");
  std::string one = News("p@x", "One", "quoting:\nPath: z!y\nFrom: q@x\n\nend\n"), two = News("q@x", "Two");
  std::string three = News("r@x", "Three");
  std::string batch;
  for (const std::string& article : {one, two, three})
    batch += "#! rnews " + std::to_string(LfOnly(article).size()) + "\n" + LfOnly(article);
  spool.Put("incoming.nws", batch);
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_EQ(Subjects(spool), (std::vector<std::string>{"One", "Two", "Three"}));
  // The news group follows the mail groups: here it is the only group.
  Tvk(spool, "Enter Del Esc Esc Q");
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({two, three}));
  EXPECT_EQ(Subjects(spool), (std::vector<std::string>{"Two", "Three"}));
}

}  // namespace
