// tvkix compression: the rewritten news and mail files, the index files and
// incoming.idx written for them, and the files it must leave alone.
#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

TEST(IndexerCompress, RemovesKilledMailAndRewritesInSeparatorFormat)
{
  SpoolDrive spool;
  std::string a = Mail("bob@x", "Keep one"), b = Mail("spam@x", "buy now"), c = Mail("cy@x", "Keep two");
  spool.Put("incoming.mai", a + b + c);
  spool.Put("incoming.act", "K=Sbuy\r\n");
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("Compressing files, please wait a moment...\r\nCompress complete. 1 articles removed.\n\r"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(spool.Get("incoming.mai"), Separated({a, c}));
  EXPECT_EQ(spool.Get("incoming.tva"),
            Record("Keep one", "bob@x", a.size(), 0, 6) + Record("Keep two", "cy@x", c.size(), 0, 6 + a.size() + 12));
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00002 002 incoming ann@example.org\r\n");
  EXPECT_EQ(r.out, "Total number of articles: 2 in 1 mail groups and 0 news groups\n");
  EXPECT_FALSE(spool.Has("incoming.idx"));  // no news: none written
  EXPECT_TRUE(spool.Leftovers().empty());
}

TEST(IndexerCompress, MovedMailAndNewsGroupsInTableOrderWithNewsIndex)
{
  SpoolDrive spool;
  std::string m1 = Mail("list@lists", "Digest"), m2 = Mail("bob@x", "Hello"), m3 = Mail("mum@home", "Dinner");
  std::string n1 = News("a@x", "Alpha"), n2 = News("b@x", "spam spam"), n3 = News("c@x", "Gamma");
  spool.Put("incoming.mai", m1 + m2 + m3);
  spool.Put("incoming.nws", n1 + n2 + n3);
  spool.Put("incoming.act", Crlf("M10Lists=Flists\nM20Family=Fmum\nK=Sspam\n"));
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.mai"), Separated({m2, m1, m3}));  // inbox, Lists, Family
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({n1, n3}));
  EXPECT_EQ(spool.Get("incoming.idx"), "N 00000006 News\r\n");
  std::string tvg = spool.Get("incoming.tvg"), tva = spool.Get("incoming.tva");
  EXPECT_EQ(tvg, "00004\r\n00001 002 incoming ann@example.org\r\n00001 002 incoming Lists\r\n"
                 "00001 002 incoming Family\r\n00002 001 incoming News\r\n");
  // The next run reads the separator files through the new incoming.idx and
  // finds every article where the compression put it.
  RunResult again = spool.Run();
  ASSERT_EQ(again.status, 0) << again.err;
  auto articles = ReadIndex(spool);
  ASSERT_EQ(articles.size(), 5u);
  EXPECT_EQ(articles[3].subject, "Alpha");
  EXPECT_EQ(articles[3].offset, 6);
  EXPECT_EQ(articles[4].offset, static_cast<long long>(6 + n1.size() + 12));
  ExpectRecordsInsideFiles(spool);
}

TEST(IndexerCompress, SeparatorNewsGroupsGetTheirNewOffsets)
{
  SpoolDrive spool;
  std::string a = News("a@x", "kill me"), b = News("b@x", "Beta"), c = News("c@x", "Gamma");
  std::string file = Separated({a, b}) + Separated({c});
  spool.Put("incoming.nws", file);
  char idxIn[80];
  snprintf(idxIn, sizeof idxIn, "N 00000006 zeta\r\nN %08zu alpha\r\n", 6 + a.size() + 12 + b.size() + 12);
  spool.Put("incoming.idx", idxIn);
  spool.Put("incoming.act", "K=Skill\r\n");
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Sorted: alpha (c) first, then zeta (b; a was killed).
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({c, b}));
  char idx[80];
  snprintf(idx, sizeof idx, "N 00000006 alpha\r\nN %08zu zeta\r\n", 6 + c.size() + 12);
  EXPECT_EQ(spool.Get("incoming.idx"), idx);
  EXPECT_EQ(spool.Get("incoming.tva"), Record("Gamma", "c@x", c.size(), 0, 6) +
                                           Record("Beta", "b@x", b.size(), 0, 6 + c.size() + 12));
}

TEST(IndexerCompress, AllNewsKilledLeavesAnEmptyNewsFileAndNoNewsIndex)
{
  SpoolDrive spool;
  spool.Put("incoming.nws", News("a@x", "spam"));
  spool.Put("incoming.mai", Mail("bob@x", "Hello"));
  spool.Put("incoming.idx", "N 00000006 stale\r\n");
  spool.Put("incoming.act", "K=Sspam\r\n");
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.nws"), "");
  EXPECT_FALSE(spool.Has("incoming.idx"));
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00001 002 incoming ann@example.org\r\n");
  // The emptied group still counts among the groups of the summary.
  EXPECT_EQ(r.out, "Total number of articles: 1 in 1 mail groups and 1 news groups\n");
}

TEST(IndexerCompress, DroppedNewsIsLeftAsItIs)
{
  // An unusable incoming.idx drops the news from this run: the compression
  // must not replace incoming.nws by an empty file.
  SpoolDrive spool;
  std::string news = Separated({News("a@x", "Alpha")});
  spool.Put("incoming.nws", news);
  spool.Put("incoming.idx", "N 000006 a\r");
  spool.Put("incoming.mai", Mail("bob@x", "Hello"));
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.nws"), news);
  EXPECT_EQ(spool.Get("incoming.idx"), "N 000006 a\r");
  EXPECT_EQ(spool.Get("incoming.mai"), Separated({Mail("bob@x", "Hello")}));
}

TEST(IndexerCompress, OffsetsBeyondThirtyTwoBitsAreCarriedUnchanged)
{
  SpoolDrive spool;
  const long long far = 5000000006LL;
  std::string article = News("far@x", "Far away");
  {
    // A sparse file: a separator at the start, the group's article past 4 GiB.
    FILE* f = fopen(spool.Path("incoming.nws").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(kSep.data(), 1, kSep.size(), f);
    ASSERT_EQ(fseeko(f, far - 6, SEEK_SET), 0);
    std::string tail = kSep + article + kSep;
    fwrite(tail.data(), 1, tail.size(), f);
    fclose(f);
  }
  spool.Put("incoming.idx", "N " + std::to_string(far) + " far.group\r\n");
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00001 001 incoming far.group\r\n");
  EXPECT_EQ(spool.Get("incoming.tva"), Record("Far away", "far@x", article.size(), 0, far));
  r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({article}));
  EXPECT_EQ(spool.Get("incoming.idx"), "N 00000006 far.group\r\n");
}

}  // namespace
