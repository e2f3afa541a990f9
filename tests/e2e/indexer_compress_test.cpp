// tvkix compression: the rewritten news and mail files, the index files and
// incoming.idx written for them, and the files it must leave alone.
#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

TEST(IndexerCompress, RemovesKilledMailAndRewritesInSeparatorFormat) {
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
  // Separated puts a 6-byte separator line before and after an article, so the first starts at 6
  // and the second 12 bytes past the first one's end. With a first article of 100 bytes the second
  // would start at 6 + 100 + 12 = 118.
  EXPECT_EQ(spool.Get("incoming.tva"),
            Record("Keep one", "bob@x", a.size(), 0, 6) + Record("Keep two", "cy@x", c.size(), 0, 6 + a.size() + 12));
  // The first line counts the groups; a group line then gives its number of articles, 002 for mail
  // or 001 for news, the file's base name and the group name. The killed article is no longer
  // counted.
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00002 002 incoming ann@example.org\r\n");
  EXPECT_EQ(r.out, "Total number of articles: 2 in 1 mail groups and 0 news groups\n");
  EXPECT_FALSE(spool.Has("incoming.idx"));  // no news: none written
  EXPECT_TRUE(spool.Leftovers().empty());
}

TEST(IndexerCompress, MovedMailAndNewsGroupsInTableOrderWithNewsIndex) {
  SpoolDrive spool;
  std::string m1 = Mail("list@lists", "Digest"), m2 = Mail("bob@x", "Hello"), m3 = Mail("mum@home", "Dinner");
  std::string n1 = News("a@x", "Alpha"), n2 = News("b@x", "spam spam"), n3 = News("c@x", "Gamma");
  spool.Put("incoming.mai", m1 + m2 + m3);
  spool.Put("incoming.nws", n1 + n2 + n3);
  // The two M rules pick articles by author: Digest goes to Lists and Dinner to Family, while
  // Hello matches neither and stays in the inbox. The kill rule takes the second news article.
  spool.Put("incoming.act", Crlf("M10Lists=Flists\nM20Family=Fmum\nK=Sspam\n"));
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(spool.Get("incoming.mai"), Separated({m2, m1, m3}));  // inbox, Lists, Family
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({n1, n3}));
  // An index line holds the offset of its news group's first article, here 6, just past the
  // opening separator. Mail groups get no line.
  EXPECT_EQ(spool.Get("incoming.idx"), "N 00000006 News\r\n");
  std::string tvg = spool.Get("incoming.tvg"), tva = spool.Get("incoming.tva");
  EXPECT_EQ(tvg,
            "00004\r\n00001 002 incoming ann@example.org\r\n00001 002 incoming Lists\r\n"
            "00001 002 incoming Family\r\n00002 001 incoming News\r\n");
  // The next run reads the separator files through the new incoming.idx and
  // finds every article where the compression put it.
  RunResult again = spool.Run();
  ASSERT_EQ(again.status, 0) << again.err;
  auto articles = ReadIndex(spool);
  // incoming.act is still in place, so the mail is sorted into its groups again: records 0 to 2
  // are mail, 3 and 4 the surviving news.
  ASSERT_EQ(articles.size(), 5u);
  EXPECT_EQ(articles[3].subject, "Alpha");
  EXPECT_EQ(articles[3].offset, 6);
  EXPECT_EQ(articles[4].offset, static_cast<long long>(6 + n1.size() + 12));
  ExpectRecordsInsideFiles(spool);
}

TEST(IndexerCompress, SeparatorNewsGroupsGetTheirNewOffsets) {
  SpoolDrive spool;
  std::string a = News("a@x", "kill me"), b = News("b@x", "Beta"), c = News("c@x", "Gamma");
  std::string file = Separated({a, b}) + Separated({c});
  spool.Put("incoming.nws", file);
  char idxIn[80];
  // zeta holds a and b, alpha holds c. alpha therefore starts after the opening separator, a, two
  // separators, b and two more: 6 + a + 12 + b + 12. Offsets are zero-padded to eight digits.
  snprintf(idxIn, sizeof idxIn, "N 00000006 zeta\r\nN %08zu alpha\r\n", 6 + a.size() + 12 + b.size() + 12);
  spool.Put("incoming.idx", idxIn);
  spool.Put("incoming.act", "K=Skill\r\n");
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Sorted: alpha (c) first, then zeta (b; a was killed).
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({c, b}));
  char idx[80];
  // The killed article was zeta's first, so zeta's new offset must point at b, which now follows
  // c.
  snprintf(idx, sizeof idx, "N 00000006 alpha\r\nN %08zu zeta\r\n", 6 + c.size() + 12);
  EXPECT_EQ(spool.Get("incoming.idx"), idx);
  EXPECT_EQ(spool.Get("incoming.tva"),
            Record("Gamma", "c@x", c.size(), 0, 6) + Record("Beta", "b@x", b.size(), 0, 6 + c.size() + 12));
}

TEST(IndexerCompress, AllNewsKilledLeavesAnEmptyNewsFileAndNoNewsIndex) {
  SpoolDrive spool;
  spool.Put("incoming.nws", News("a@x", "spam"));
  spool.Put("incoming.mai", Mail("bob@x", "Hello"));
  // This line would point at byte 6 of what becomes an empty news file, so the run has to delete
  // the index as well as empty the file.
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

TEST(IndexerCompress, DroppedNewsIsLeftAsItIs) {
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
  // Dropping the news does not stop the mail from being compressed: nothing is killed, yet the
  // bare file is rewritten with separators.
  EXPECT_EQ(spool.Get("incoming.mai"), Separated({Mail("bob@x", "Hello")}));
}

TEST(IndexerCompress, OffsetsBeyondThirtyTwoBitsAreCarriedUnchanged) {
  SpoolDrive spool;
  // Above 2^32 = 4294967296. Cut to 32 bits it would become 705032710, which lies in the hole of
  // the sparse file, so a narrowed offset cannot find the article.
  const long long far = 5000000006LL;
  std::string article = News("far@x", "Far away");
  {
    // A sparse file: a separator at the start, the group's article past 4 GiB.
    FILE* f = fopen(spool.Path("incoming.nws").c_str(), "wb");
    ASSERT_TRUE(f);
    fwrite(kSep.data(), 1, kSep.size(), f);
    // Seeking 6 bytes short makes the opening separator end exactly at far, where the article
    // begins. fseeko takes an off_t, so the distance need not fit a long.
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
  // Compression copies the article without the hole before it, so the group moves down to offset
  // 6.
  EXPECT_EQ(spool.Get("incoming.nws"), Separated({article}));
  EXPECT_EQ(spool.Get("incoming.idx"), "N 00000006 far.group\r\n");
}

}  // namespace

// What one run of tvkix indexes: group, subject and the article's bytes.
std::vector<std::string> IndexedBytes(const SpoolDrive& spool) {
  // Text rather than offsets is collected, so that results can be compared across a compression
  // that moves the articles.
  std::vector<std::string> out;
  std::string mail = spool.Get("incoming.mai"), news = spool.Get("incoming.nws");
  for (const auto& a : ReadIndex(spool)) {
    // Flag value 2 marks a killed article. A plain run keeps its record and a compressed file does
    // not, so counting it would make equal results differ.
    if (a.flags & 2) continue;
    const std::string& text = a.type == 2 ? mail : news;
    out.push_back(a.group + "|" + a.subject + "|" + text.substr(a.offset, a.length));
  }
  return out;
}

TEST(IndexerCompress, AFileWithAnArticleSeparatorFormatCannotKeepStaysAsItIs) {
  // The first body holds a full separator line, which would end the article early. In the second,
  // the final 0x01 would join the 0x01 bytes of the closing separator, and the article's end could
  // no longer be told.
  struct Case {
    const char* what;
    std::string article;
  } cases[] = {
      {"a separator line inside", Mail("b@x", "Odd", "one\n\x01\x01\x01\x01\ntwo\n")},
      {"a last byte of 0x01", Mail("b@x", "Odd", "ends\n\x01")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SpoolDrive spool;
    std::string mail = Mail("a@x", "Plain") + Mail("spam@x", "buy now") + c.article;
    std::string news = News("n@x", "Alpha") + News("m@x", "buy that");
    spool.Put("incoming.mai", mail);
    spool.Put("incoming.nws", news);
    spool.Put("incoming.act", "K=Sbuy\r\n");
    RunResult r = spool.Run({"-c"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("(\"Odd\") would not read back from separator format: incoming.mai is left uncompressed"),
              std::string::npos)
        << r.err;
    // The decision is made per file: one unsuitable article keeps all the mail as it was, the
    // killed one included, while the news is still compressed.
    EXPECT_EQ(spool.Get("incoming.mai"), mail);
    EXPECT_EQ(spool.Get("incoming.nws"), Separated({News("n@x", "Alpha")}));
    std::vector<std::string> first = IndexedBytes(spool);
    // Plain, Odd and Alpha; the killed mail is still in the file but IndexedBytes skips it.
    EXPECT_EQ(first.size(), 3u);
    // The next run indexes the same articles, byte for byte, in the same groups.
    ASSERT_EQ(spool.Run().status, 0);
    EXPECT_EQ(IndexedBytes(spool), first);
    EXPECT_TRUE(spool.Leftovers().empty());
  }
}

TEST(IndexerCompress, CompressedFilesIndexBackToTheSameArticles) {
  SpoolDrive spool;
  // A CR-only article (here the last of a bare news file) cannot be kept
  // between separator lines; the news file is left as it is, the mail file
  // is compressed.
  spool.Put("incoming.mai", Mail("a@x", "One") + Mail("b@x", "Two", "\x01\x01\x01 three\n"));
  spool.Put("incoming.nws", News("n@x", "Alpha") + "Path: x\rSubject: CR only\r\rbody\r");
  ASSERT_EQ(spool.Run().status, 0);
  std::vector<std::string> before = IndexedBytes(spool);
  RunResult r = spool.Run({"-c"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("incoming.nws is left uncompressed"), std::string::npos) << r.err;
  // Indexing afresh checks that the rewritten mail can be read from its separators, rather than
  // relying on the index the -c run left.
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_EQ(IndexedBytes(spool), before);
}

TEST(IndexerCompress, LongGroupNamesInTheNewsIndexStayApart) {
  SpoolDrive spool;
  std::string a = News("a@x", "Alpha"), b = News("b@x", "Beta");
  // With its 70-character name the first index line is 81 characters long before its line end: 11
  // for the marker, offset and spaces, plus the name. The second line must still be read as a line
  // of its own.
  std::string one(70, 'o'), two = "two.group";
  spool.Put("incoming.nws", Separated({a, b}));
  char second[16];
  snprintf(second, sizeof second, "%08zu", 6 + a.size() + 12);
  spool.Put("incoming.idx", "N 00000006 " + one + "\r\nN " + second + " " + two + "\r\n");
  ASSERT_EQ(spool.Run({"-c"}).status, 0);
  std::vector<IndexedArticle> index = ReadIndex(spool);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].group, one);
  EXPECT_EQ(index[1].group, two);
  // The news index written by the compression reads back the same way.
  ASSERT_EQ(spool.Run().status, 0);
  index = ReadIndex(spool);
  ASSERT_EQ(index.size(), 2u);
  EXPECT_EQ(index[0].group, one);
  EXPECT_EQ(index[1].group, two);
}

TEST(IndexerCompress, AnEarlierRunsTemporariesAreRemovedAndItsCommitFinished) {
  SpoolDrive spool;
  spool.Put("incoming.mai", Mail("a@x", "One"));
  spool.Put("incoming.xxm", "half a copy");
  spool.Put("incoming.unx", "half a conversion");
  spool.Put("incoming.xra", "the reader's, staged");
  // A journal line names a rename from the staged file to its final name. Unlike the half-written
  // copies, which are thrown away, this change is carried out before the journal is removed, so
  // incoming.old receives the staged text.
  spool.Put("incoming.xrj", "R incoming.xra incoming.old\r\n");
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_FALSE(spool.Has("incoming.xxm"));
  EXPECT_FALSE(spool.Has("incoming.unx"));
  EXPECT_FALSE(spool.Has("incoming.xrj"));
  EXPECT_EQ(spool.Get("incoming.old"), "the reader's, staged");
}

TEST(IndexerCompress, FailuresOfTheIndexFilesGiveTheirMessages) {
  // rename 1 is the journal; 2 and 3 put incoming.tva and incoming.tvg in place.
  struct Case {
    const char* fault;
    const char* message;
  } cases[] = {{"rename:2", "Cannot create .tva file"}, {"rename:3", "Cannot create .tvg file"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    SpoolDrive spool;
    spool.Put("incoming.mai", Mail("a@x", "One"));
    RunResult r = spool.Run({}, {{"TVK_FAIL", c.fault}});
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.err.find(std::string("\r\n") + c.message + "\r\nExit code=-1\r\n"), std::string::npos) << r.err;
  }
}
