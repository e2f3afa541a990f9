// tvkix scanning: the three spool formats, article bounds, line-end
// conversion, incoming.idx, the action rules, threading and group order.
#include "tests/e2e/indexer_support.h"

using namespace ix;

namespace {

// Each expected length and offset is computed from the fixture strings, so an article that ends a
// byte early or late fails even when its subject is right.
TEST(IndexerScan, MailboxArticlesRunFromFromLineToFromLine) {
  SpoolDrive spool;
  std::string a = Mail("Bob Lee <bob@x>", "Plans");
  // A body line beginning with "From " starts no article when no header line
  // follows it; one in the middle of a long line (even at a 1023-byte
  // boundary) does not either.
  std::string b = Mail("\"Cy Dee\" <cy@x>", "Other", "Hi\r\n" + std::string(1023, 'x') + "From inside\r\nend\r\n");
  // There is no Subject line here, so the index must say "(no subject)", and the author comes from
  // the parentheses after the address. The last body line begins with "From " but has no header
  // line after it, so it must not open a fourth article.
  std::string c = Crlf("From dee@x Mon\nFrom: dee@x (Dee Ess)\n\nFrom the body\n");
  spool.Put("incoming.mai", a + b + c);
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  // The first line counts the groups. Each group line then gives the article count, the type (002
  // for mail, 001 for news), the data file's base name and the group name. The inbox takes its
  // name from user and host in the configuration.
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00003 002 incoming ann@example.org\r\n");
  // Articles follow each other without gaps: each offset is the sum of the sizes before it, and
  // the "From " line belongs to its article.
  EXPECT_EQ(spool.Get("incoming.tva"), Record("Plans", "Bob Lee", a.size(), 0, 0) +
                                           Record("Other", "Cy Dee", b.size(), 0, a.size()) +
                                           Record("(no subject)", "Dee Ess", c.size(), 0, a.size() + b.size()));
}

TEST(IndexerScan, EveryArticleKeepsItsOwnHeadersAcrossLargeFiles) {
  // Several megabytes, so that headers straddle the reads, with articles
  // larger than a read among them; with and without address rules, which
  // take the other header reader.
  std::string mails;
  // Taken before each append, so offsets[i] is the first byte of article i.
  std::vector<long long> offsets;
  for (int i = 0; i < 3000; i++) {
    offsets.push_back(static_cast<long long>(mails.size()));
    // Articles 500, 1500 and 2500 get the 700000-byte bodies. The others vary from 900 to 1099
    // letters, so article starts do not fall at a regular distance.
    std::string body = i % 1000 == 500 ? std::string(700000, 'b') + "\n" : std::string(900 + i % 200, 'a') + "\n";
    mails += Mail("u" + std::to_string(i) + "@x", "n" + std::to_string(i), body);
  }
  // Mail() writes no To line, so the address rule moves nothing and both passes must give the same
  // index.
  for (const char* act : {"", "M01Dev=Tdev.org\r\n"}) {
    SCOPED_TRACE(act);
    SpoolDrive spool;
    spool.Put("incoming.mai", mails);
    spool.Put("incoming.act", act);
    // With -m mail is not threaded, so record i of the index is mail i of the file.
    ASSERT_EQ(spool.Run({"-m"}).status, 0);
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), 3000u);
    for (int i = 0; i < 3000; i++) {
      // The assertions stop at the first wrong article; one shifted boundary would otherwise
      // report thousands of failures.
      ASSERT_EQ(articles[i].subject, "n" + std::to_string(i));
      ASSERT_EQ(articles[i].author, "u" + std::to_string(i) + "@x");
      ASSERT_EQ(articles[i].offset, offsets[i]);
    }
  }
}

// Mailboxes as real mail software writes them index to exactly the messages
// written: Python's mailbox and formail quote body lines with ">From ",
// mboxrd quotes them again, mboxcl2 (neomutt) leaves them as they are and
// gives a Content-Length; a message may end without an empty line.
TEST(IndexerScan, MailboxesOfRealWritersGiveTheirMessages) {
  const std::string python =
      "From MAILER-DAEMON Sun Jan  3 04:00:00 2027\nFrom: a@x\nSubject: One\n\n"
      ">From the start, quoted\n\nFrom MAILER-DAEMON Sun Jan  3 04:00:01 2027\nFrom: b@x\n"
      "Subject: Two\n\nbody\n\n";
  const std::string formail =
      "From a@x  Sun Jan  3 04:00:00 2027\nSubject: One\n\n>From me\n\n"
      "From b@x  Sun Jan  3 04:00:01 2027\nSubject: Two\n\nbody\n";
  const std::string mboxrd =
      "From a@x Sun Jan  3 04:00:00 2027\nSubject: One\n\n>>From twice quoted\n>From once\n\n"
      "From b@x Sun Jan  3 04:00:01 2027\nSubject: Two\n\nbody\n";
  // Two body lines begin with an unquoted "From ", and the second also holds a colon further on.
  // Neither may start an article, so the box still has to give exactly two.
  const std::string mboxcl2 =
      "From a@x Sun Jan  3 04:00:00 2027\nContent-Length: 52\nSubject: One\n\n"
      "From the body, not quoted\nFrom here on: as it is\n\n"
      "From b@x Sun Jan  3 04:00:01 2027\nContent-Length: 5\nSubject: Two\n\nbody\n";
  const std::string noBlank =
      "From a@x Sun Jan  3 04:00:00 2027\nSubject: One\n\nlast line\n"
      "From b@x Sun Jan  3 04:00:01 2027\nSubject: Two\n\nbody\n";
  for (const std::string& box : {python, formail, mboxrd, mboxcl2, noBlank}) {
    SCOPED_TRACE(box);
    SpoolDrive spool("nomailthread=1\n");
    spool.Put("incoming.mai", box);
    ASSERT_EQ(spool.Run().status, 0);
    // Read back after the run because these boxes are written with bare LF and converted to CR LF
    // in place; the index offsets count bytes of the converted file.
    std::string mai = spool.Get("incoming.mai");
    // The python box has no "From b@x" line, since its address stands after "From:". For that box
    // the second MAILER-DAEMON line is searched instead, from position 1 to pass over the one at
    // 0.
    size_t second = mai.find("From b@x");
    if (second == std::string::npos) second = mai.find("From MAILER-DAEMON", 1);
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].subject, "One");
    // The first message starts at 0, so its length equals the offset of the second, including an
    // empty line between them where there is one.
    EXPECT_EQ(articles[0].length, static_cast<long long>(second));
    EXPECT_EQ(articles[1].subject, "Two");
    EXPECT_EQ(articles[1].offset, static_cast<long long>(second));
  }
}

// A "Path: " line starts a news article only where header lines follow it;
// rnews batches are split by their counts, whether they were counted with
// the LF line ends they came with or with CR LF, and their batch lines are
// no part of any article.
TEST(IndexerScan, NewsStartsAndRnewsBatches) {
  // The body line beginning with "Path: " is followed by plain text, so it must not start an
  // article in bare news.
  std::string one = Crlf("Path: a!b\nFrom: p@x\nSubject: One\n\nPath: is a word here\nmore\n");
  // This body quotes a "Path: " line with a real header line after it, which looks just like an
  // article start. Only the batch counts can keep it inside its article, so the bare case uses a
  // plain article in its place.
  std::string quoting = Crlf("Path: a!c\nFrom: q@x\nSubject: Two\n\nquoted:\nPath: z!y\nFrom: r@x\n\nend\n");
  std::string three = News("s@x", "Three");
  auto lf = [](std::string text) {
    std::string out;
    for (char c : text)
      if (c != '\r') out += c;
    return out;
  };
  // The count covers the article text as passed in, without the batch line itself, which ends in a
  // bare LF.
  auto batch = [](const std::string& article) { return "#! rnews " + std::to_string(article.size()) + "\n" + article; };
  struct Case {
    const char* name;
    std::string nws;
  } cases[] = {
      {"bare", one + News("q@x", "Two") + three},
      {"batch with CR LF counts", batch(one) + batch(quoting) + batch(three)},
      {"batch with LF counts", batch(lf(one)) + batch(lf(quoting)) + batch(lf(three))},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpoolDrive spool("nonewsthread=1\n");
    spool.Put("incoming.nws", c.nws);
    ASSERT_EQ(spool.Run().status, 0);
    // The offsets refer to the file as the run leaves it, after line-end conversion.
    std::string nws = spool.Get("incoming.nws");
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), 3u);
    std::vector<std::string> subjects = {"One", "Two", "Three"};
    for (size_t i = 0; i < 3; i++) {
      EXPECT_EQ(articles[i].subject, subjects[i]);
      // Tests for the prefix "#!", so the exact text is compared for the two batch cases and not
      // for the bare one, whose second article is not `quoting`.
      if (c.nws.rfind("#!", 0) == 0) {
        const std::string& text = i == 0 ? one : i == 1 ? quoting : three;
        // The text must come out with CR LF even where the batch was counted with LF, so a count
        // has to be applied to the bytes as they arrived and not to the converted ones.
        EXPECT_EQ(nws.substr(articles[i].offset, articles[i].length), text);
      }
    }
  }
}

TEST(IndexerScan, SeparatorMailExcludesSeparatorLines) {
  SpoolDrive spool;
  std::string a = Mail("bob@x", "One"), b = Mail("cy@x", "Two"), c = Mail("dee@x", "Three");
  // A separator line is 6 bytes, four 0x01 and CR LF, and stands both before and after each
  // article. The first article therefore starts at 6, and 12 bytes lie between one article and the
  // next.
  spool.Put("incoming.mai", Separated({a, b, c}));
  RunResult r = spool.Run({"-m"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("UNIX Mailbox format"), std::string::npos);
  EXPECT_EQ(spool.Get("incoming.tva"), Record("One", "bob@x", a.size(), 0, 6) +
                                           Record("Two", "cy@x", b.size(), 0, 6 + a.size() + 12) +
                                           Record("Three", "dee@x", c.size(), 0, 6 + a.size() + b.size() + 24));
}

TEST(IndexerScan, HeadersStopAtTheArticleEnd) {
  // Articles without an empty line after their headers do not take the next
  // article's subject or author, in either format.
  std::string bare = Crlf("From a@x Mon\nX-Note: no header end\n");
  // This article has both a subject and an author, so a header search running on past the first
  // article would pick up "Second" and cy@x.
  std::string next = Mail("cy@x", "Second");
  for (bool separated : {false, true}) {
    SCOPED_TRACE(separated);
    SpoolDrive spool;
    // Separators do not change the article's own length, so the length check below holds for both
    // formats.
    spool.Put("incoming.mai", separated ? Separated({bare, next}) : bare + next);
    ASSERT_EQ(spool.Run({"-m"}).status, 0);
    auto articles = ReadIndex(spool);
    ASSERT_EQ(articles.size(), 2u);
    EXPECT_EQ(articles[0].subject, "(no subject)");
    // The address on the "From " line is not used as the author; without a "From:" header the
    // author is "unknown".
    EXPECT_EQ(articles[0].author, "unknown");
    EXPECT_EQ(articles[0].length, static_cast<long long>(bare.size()));
    EXPECT_EQ(articles[1].subject, "Second");
  }
}

TEST(IndexerScan, BareNewsIsOneGroupCalledNews) {
  SpoolDrive spool;
  std::string a = News("bob@x", "Alpha"), b = News("cy@x", "Beta");
  spool.Put("incoming.nws", a + b);
  spool.Put("incoming.mai", Mail("dee@x", "Mail"));
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  // The number 2 continues from the mail inbox, which is listed as group 1.
  EXPECT_NE(r.err.find(" 2) News...Bare news format...2 articles (0 killed)\n\r"), std::string::npos) << r.err;
  EXPECT_EQ(spool.Get("incoming.tvg"), "00002\r\n00001 002 incoming ann@example.org\r\n00002 001 incoming News\r\n");
  auto articles = ReadIndex(spool);
  ASSERT_EQ(articles.size(), 3u);
  // Offsets count from the start of each data file. The first news article is at 0 although a mail
  // precedes it in the index.
  EXPECT_EQ(articles[1].offset, 0);
  EXPECT_EQ(articles[2].offset, static_cast<long long>(a.size()));
  EXPECT_EQ(r.out, "Total number of articles: 3 in 1 mail groups and 1 news groups\n");
}

// News in separator format in three regions named by incoming.idx.
struct SeparatorNews {
  std::string file;
  std::vector<long long> starts;  // first article of each region
  std::vector<std::string> articles;
};

// Builds three regions of two articles. Region r holds topics 2r and 2r+1 from p<r>@x, so region 1
// has "Topic 2" and "Topic 3" and a misplaced article shows in its subject and author.
SeparatorNews ThreeRegions() {
  SeparatorNews n;
  for (int region = 0; region < 3; region++) {
    // The 6 skips the opening separator line that is appended next, so a region starts at the
    // article text. The first start is 6.
    n.starts.push_back(static_cast<long long>(n.file.size()) + 6);
    for (int i = 0; i < 2; i++) {
      std::string a = News("p" + std::to_string(region) + "@x", "Topic " + std::to_string(region * 2 + i));
      n.articles.push_back(a);
      n.file += kSep + a + kSep;
    }
  }
  return n;
}

// The offset is padded to eight digits, as in "N 00000006 rec.b". The buffer holds 127 characters
// and the fixed parts take 13, so names longer than 114 characters lose their end and the line
// end.
std::string IdxLine(char letter, long long offset, const std::string& name) {
  char buf[128];
  snprintf(buf, sizeof buf, "%c %08lld %s\r\n", letter, offset, name.c_str());
  return buf;
}

TEST(IndexerScan, SeparatorNewsRegionsFromTheIndexSortedByName) {
  SeparatorNews n = ThreeRegions();
  for (bool sorted : {true, false}) {
    SCOPED_TRACE(sorted);
    SpoolDrive spool;
    spool.Put("incoming.nws", n.file);
    // The unknown letter X brings a warning, yet its entry still makes the group alt.a with both
    // its articles.
    spool.Put("incoming.idx", IdxLine('N', n.starts[0], "rec.b") + IdxLine('X', n.starts[1], "alt.a") +
                                  IdxLine('N', n.starts[2], "Comp.c"));
    RunResult r = spool.Run(sorted ? std::vector<std::string>{} : std::vector<std::string>{"-g"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: Unknown index entry [X] in idx file.\n\r"), std::string::npos);
    // Names are sorted by character code, so the capital in "Comp.c" puts it before "alt.a". With
    // -g the groups keep the order of the index file.
    const char* tvg = sorted ? "00003\r\n00002 001 incoming Comp.c\r\n00002 001 incoming alt.a\r\n"
                               "00002 001 incoming rec.b\r\n"
                             : "00003\r\n00002 001 incoming rec.b\r\n00002 001 incoming alt.a\r\n"
                               "00002 001 incoming Comp.c\r\n";
    EXPECT_EQ(spool.Get("incoming.tvg"), tvg);
    std::vector<int> order = sorted ? std::vector<int>{2, 1, 0} : std::vector<int>{0, 1, 2};
    std::string tva;
    for (int region : order)
      for (int i = 0; i < 2; i++) {
        int k = region * 2 + i;
        // k - i is the region's first article. The second one starts after that article plus 12
        // bytes, its closing separator and the next opening one.
        tva += Record("Topic " + std::to_string(k), "p" + std::to_string(region) + "@x", n.articles[k].size(), 0,
                      n.starts[region] + i * (n.articles[k - i].size() + 12));
      }
    EXPECT_EQ(spool.Get("incoming.tva"), tva);
  }
}

// Lines of a news index end at CR as well, and long group names stay whole:
// neither merges one group into another.
TEST(IndexerScan, NewsIndexLinesOfAnyEndAndLengthKeepTheirGroups) {
  SeparatorNews n = ThreeRegions();
  std::string longName(120, 'l');
  for (const char* end : {"\r", "\r\n"}) {
    SCOPED_TRACE(end[1] ? "CR LF" : "CR");
    SpoolDrive spool;
    spool.Put("incoming.nws", n.file);
    std::string idx;
    for (int g = 0; g < 3; g++) {
      // The name is left empty and the CR LF cut off, so that the 120-letter name and the line end
      // under test can be appended without passing through the limited buffer of IdxLine.
      std::string line = IdxLine('N', n.starts[g], "");  // "N %08lld " and CR LF
      idx += line.substr(0, line.size() - 2) + (g == 1 ? longName : "g" + std::to_string(g)) + end;
    }
    spool.Put("incoming.idx", idx);
    ASSERT_EQ(spool.Run({"-g"}).status, 0);
    EXPECT_EQ(spool.Get("incoming.tvg"),
              "00003\r\n00002 001 incoming g0\r\n00002 001 incoming " + longName + "\r\n00002 001 incoming g2\r\n");
  }
}

TEST(IndexerScan, BrokenIndexOffsetsNeverReadOutsideTheFile) {
  // Out of order, beyond the end, negative, mid-article and duplicate offsets.
  SeparatorNews n = ThreeRegions();
  SpoolDrive spool;
  spool.Put("incoming.nws", n.file);
  // Two entries share the start of region 1. The negative offset is written by hand with its sign
  // inside the eight-character field.
  spool.Put("incoming.idx", IdxLine('N', n.starts[2], "c") + IdxLine('N', 999999, "beyond") +
                                IdxLine('N', n.starts[0] + 3, "mid") + "N -0000005 negative\r\n" +
                                IdxLine('N', n.starts[1], "b") + IdxLine('N', n.starts[1], "b2"));
  RunResult r = spool.Run({"-g"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("beyond...(starts beyond the end of incoming.nws)...0 articles"), std::string::npos) << r.err;
  // ReadIndex, used in here, also fails when the counts in the group file do not match the number
  // of records.
  ExpectRecordsInsideFiles(spool);
  std::string tvg = spool.Get("incoming.tvg");
  EXPECT_EQ(tvg.find("beyond"), std::string::npos);
  EXPECT_EQ(tvg.find("negative"), std::string::npos);
  // Of two names for one offset, the later one must get both articles. What the earlier one gets
  // is not checked here.
  EXPECT_NE(tvg.find("00002 001 incoming b2\r\n"), std::string::npos) << tvg;
}

TEST(IndexerScan, ShortIndexDropsNewsButKeepsMail) {
  SpoolDrive spool;
  spool.Put("incoming.nws", Separated({News("a@b", "x")}));
  // The offset has six digits instead of eight, and the file is too short for an entry. The news
  // is then left out without a warning, while the run still succeeds and indexes the mail.
  spool.Put("incoming.idx", "N 000006 a\n");  // 11 characters in all
  spool.Put("incoming.mai", Mail("bob@x", "Kept"));
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err.find("Warning"), std::string::npos);
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00001 002 incoming ann@example.org\r\n");
}

TEST(IndexerScan, LfOnlyFilesAreConvertedCompletely) {
  SpoolDrive spool;
  // LF-only; a line already ending in CR LF keeps a single CR; the last line
  // has no line end and gets one.
  spool.Put("incoming.mai", "From a@x\nSubject: One\n\nbody\r\nFrom b@x\nSubject: Two\n\nlast line");
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  std::string converted = "From a@x\r\nSubject: One\r\n\r\nbody\r\nFrom b@x\r\nSubject: Two\r\n\r\nlast line\r\n";
  EXPECT_EQ(spool.Get("incoming.mai"), converted);
  // Lengths are those of the converted text: the first mail is 10 + 14 + 2 + 6 = 32 bytes, the
  // second 10 + 14 + 2 + 11 = 37, where the 11 includes the CR LF added to the last line.
  EXPECT_EQ(spool.Get("incoming.tva"), Record("One", "unknown", 32, 0, 0) + Record("Two", "unknown", 37, 0, 32));
  // A conversion must leave no work file in the spool directory or the drive's root.
  EXPECT_TRUE(spool.Leftovers().empty());
}

TEST(IndexerScan, CrLfFileWithLongFirstLineIsNotConverted) {
  SpoolDrive spool;
  // The first line end comes only after 609 characters, so the kind of line end cannot be told
  // from a short piece at the start of the file.
  std::string mail = Crlf("From a@x " + std::string(600, 'y') + "\nSubject: Long\n\nText\n");
  spool.Put("incoming.mai", mail);
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_EQ(spool.Get("incoming.mai"), mail);
  EXPECT_EQ(spool.Get("incoming.tva"), Record("Long", "unknown", mail.size(), 0, 0));
}

TEST(IndexerScan, KillMoveAndWriteRules) {
  SpoolDrive spool;
  std::string m1 = Mail("boss@work", "Meeting"), m2 = Mail("list@lists", "Digest");
  std::string m3 = Mail("spam@x", "free money now"), m4 = Mail("mum@home", "Dinner");
  spool.Put("incoming.mai", m1 + m2 + m3 + m4);
  spool.Put("incoming.nws", News("x@y", "free money"));
  // Text after the semicolon is not part of the pattern. Patterns match anywhere in the field and
  // without regard to case: "dinner" finds the subject "Dinner".
  spool.Put("incoming.act", Crlf("K=Sfree money ; spam\n"
                                 "M20Lists=Flists\n"
                                 "M05Family=Fmum\n"
                                 "M10Work=Fwork\n"
                                 "W\\saved.txt=Sdinner\n"
                                 "Q=Sx\n"
                                 "M5Bad=Fx\n"));
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0) << r.err;
  // Lines of the action file count from 1. A bad rule is reported and skipped, and the good rules
  // around it still work.
  EXPECT_NE(r.err.find("*** Action file error in line 6 - Unrecognised command\n  'Q'\n"), std::string::npos);
  EXPECT_NE(r.err.find("Missing 'Move' Priority"), std::string::npos);
  EXPECT_NE(r.err.find("\n    Writing file: \\saved.txt"), std::string::npos) << r.err;
  // The killed mail stays in the inbox and is counted there. The moved groups appear in the order
  // their first mails arrive (m1, m2, m4), which is neither the order of the rules nor that of
  // their priorities.
  EXPECT_NE(r.err.find("1 article (1 killed)\n\r"
                       "  2) Work...1 article \n\r  3) Lists...1 article \n\r  4) Family...1 article \n\r"),
            std::string::npos)
      << r.err;
  // Groups made by Move rules follow the inbox in creation order, before news.
  EXPECT_EQ(spool.Get("incoming.tvg"),
            "00005\r\n00001 002 incoming ann@example.org\r\n00001 002 incoming Work\r\n"
            "00001 002 incoming Lists\r\n00001 002 incoming Family\r\n00001 001 incoming News\r\n");
  auto articles = ReadIndex(spool);
  ASSERT_EQ(articles.size(), 5u);
  // A killed article keeps its record and is marked with flag 2; the total of 5 below includes
  // both killed ones.
  EXPECT_EQ(articles[0].subject, "free money now");
  EXPECT_EQ(articles[0].flags, 2);
  EXPECT_EQ(articles[4].flags, 2);  // the news article is killed too
  // The write rule copies the whole article unchanged, and the same mail is still moved to Family.
  EXPECT_EQ(ReadFile(spool.drive.Path("saved.txt")), m4);
  EXPECT_EQ(r.out, "Total number of articles: 5 in 4 mail groups and 1 news groups\n");
}

TEST(IndexerScan, NomailsortKeepsMailInTheInbox) {
  SpoolDrive spool("nomailsort=1\n");
  spool.Put("incoming.mai", Mail("list@lists", "Digest") + Mail("spam@x", "buy"));
  // KM both kills and moves. With nomailsort the kill still sets its flag, but the mail is neither
  // moved nor written to a file.
  spool.Put("incoming.act", Crlf("KM01Lists=Flists\nW\\out.txt=Sbuy\n"));
  ASSERT_EQ(spool.Run().status, 0);
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00002 002 incoming ann@example.org\r\n");
  EXPECT_EQ(ReadIndex(spool)[0].flags, 2);
  EXPECT_FALSE(FileExists(spool.drive.Path("out.txt")));
}

TEST(IndexerScan, AddressRulesMatchEveryAddressOfTheFirstToHeader) {
  SpoolDrive spool;
  // `to` brings its own line ends, so a case can pass a folded header or several headers.
  auto mail = [](const std::string& to, const std::string& subject) {
    return Crlf("From x@y\nFrom: x@y\n" + to + "Subject: " + subject + "\n\nbody\n");
  };
  spool.Put("incoming.mai", mail("To: \"Smith, J\" <j@x>,\n\tlist@dev.org\n", "folded") +   // second line matches
                                mail("To: a@x; Dev <team@dev.org\n", "no closing angle") +  // runs to the end
                                mail("To: a@x\nCc: list@dev.org\nTo: list@dev.org\n", "second To") +  // not examined
                                mail("To: \"list@dev.org\" <a@x>\n", "quoted"));                      // quotes skipped
  spool.Put("incoming.act", "M01Dev=Tdev.org\r\n");
  ASSERT_EQ(spool.Run().status, 0);
  auto articles = ReadIndex(spool);
  ASSERT_EQ(articles.size(), 4u);
  // Looked up by subject because moved articles stand after the inbox in the index, not in the
  // order they were written.
  std::map<std::string, std::string> groupOf;
  for (const auto& a : articles) groupOf[a.subject] = a.group;
  EXPECT_EQ(groupOf["folded"], "Dev");
  EXPECT_EQ(groupOf["no closing angle"], "Dev");
  EXPECT_EQ(groupOf["second To"], "ann@example.org");
  EXPECT_EQ(groupOf["quoted"], "ann@example.org");
}

TEST(IndexerScan, FoldedSubjectsAndAuthorsAreWhole) {
  // Both header readers of the scan (with address rules and without) unfold
  // Subject and From and accept them without a blank after the colon; the
  // folded subject threads with its unfolded reply.
  std::string folded = Crlf("From a@x Mon\nFrom: Ann Lee\n <ann@x>\nSubject: Plans for\n\tthe weekend\n\nbody\n");
  std::string tight = Crlf("From b@x Mon\nFrom:bob@x\nSubject:Tight\n\nbody\n");
  std::string reply = Mail("cy@x", "Re: Plans for the weekend");
  for (const char* act : {"", "M01Dev=Tdev.org\r\n"}) {
    SCOPED_TRACE(act);
    SpoolDrive spool;
    spool.Put("incoming.mai", folded + tight + reply);
    spool.Put("incoming.act", act);
    ASSERT_EQ(spool.Run().status, 0);
    // The reply was written last but comes right after its original. Threading changes the order
    // of the records, while each offset still points to the article's place in the file.
    EXPECT_EQ(spool.Get("incoming.tva"),
              Record("Plans for the weekend", "Ann Lee", folded.size(), 0, 0) +
                  Record("Re: Plans for the weekend", "cy@x", reply.size(), 0, folded.size() + tight.size()) +
                  Record("Tight", "bob@x", tight.size(), 0, folded.size()));
  }
}

TEST(IndexerScan, ThreadingOnAndOff) {
  const std::vector<std::string> arrivals = {"A", "B", "Re: A", "C", "Re: B", "Re: A"};
  std::string mails, news;
  for (const auto& s : arrivals) {
    mails += Mail("bob@x", s);
    news += News("bob@x", s);
  }
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> mailOrder, newsOrder;
  };
  // Each thread stands where its first article arrived, with its replies behind it in order of
  // arrival.
  const std::vector<std::string> threaded = {"A", "Re: A", "Re: A", "B", "Re: B", "C"};
  const std::vector<Case> cases = {
      {{}, threaded, threaded},
      {{"-m"}, arrivals, threaded},
      {{"-n"}, threaded, arrivals},
  };
  // -m and -n each turn off threading for one kind, so both orders are checked in every run to
  // show that the other kind is unaffected.
  for (const auto& c : cases) {
    SpoolDrive spool;
    spool.Put("incoming.mai", mails);
    spool.Put("incoming.nws", news);
    ASSERT_EQ(spool.Run(c.args).status, 0);
    std::vector<std::string> mail, newsSubjects;
    // The conditional picks the list to append to; type 2 is mail.
    for (const auto& a : ReadIndex(spool)) (a.type == 2 ? mail : newsSubjects).push_back(a.subject);
    EXPECT_EQ(mail, c.mailOrder);
    EXPECT_EQ(newsSubjects, c.newsOrder);
  }
}

TEST(IndexerScan, GroupWithoutArticlesIsLeftOut) {
  SpoolDrive spool;
  spool.Put("incoming.mai", Mail("list@lists", "Digest"));
  spool.Put("incoming.act", "M01Lists=Flists\r\n");
  RunResult r = spool.Run();
  ASSERT_EQ(r.status, 0);
  // The only mail was moved, so the inbox has no line here and is not counted among the mail
  // groups in the output either.
  EXPECT_EQ(spool.Get("incoming.tvg"), "00001\r\n00001 002 incoming Lists\r\n");
  EXPECT_EQ(r.out, "Total number of articles: 1 in 1 mail groups and 0 news groups\n");
}

}  // namespace

namespace {

// Several thousand mails and news articles with threads, every kind of rule
// (kill, move by From, To and Subject, write) and articles whose header is
// longer than a read, so that scanning runs many batches ahead of indexing.
void PutBusySpool(const SpoolDrive& spool) {
  std::string mails, news;
  for (int i = 0; i < 4000; i++) {
    // One article in three is an original and the others are replies. As 97 is not a multiple of
    // 3, each topic gets both kinds.
    std::string subject = (i % 3 ? "Re: topic " : "topic ") + std::to_string(i % 97);
    // The address the rule for Dev matches is on the folded line, so the rule works only if
    // continuation lines are read.
    std::string to = "To: a" + std::to_string(i % 7) + "@x,\r\n\tteam@dev" + std::to_string(i % 5) + ".org\r\n";
    std::string body = i % 1500 == 700 ? std::string(600000, 'b') + "\n" : std::string(300 + i % 900, 'a') + "\n";
    // The long line goes to mails 5, 1782 and 3559, between To and Subject, so their subject lies
    // more than 700000 bytes into the header.
    std::string header = i % 1777 == 5 ? "X-Long: " + std::string(700000, 'h') + "\r\n" : "";
    mails += Crlf("From u" + std::to_string(i % 13) + "@x Mon\nFrom: User " + std::to_string(i % 13) + " <u" +
                  std::to_string(i % 13) + "@x>\n") +
             to + header + Crlf("Subject: " + subject + "\n\n" + body);
    news += News("n" + std::to_string(i % 11) + "@y", subject, std::string(200 + i % 300, 'n') + "\n");
  }
  spool.Put("incoming.mai", mails);
  spool.Put("incoming.nws", news);
  spool.Put("incoming.act", Crlf("K=Stopic 13\nM01Dev=Tdev3.org\nM02Users=Fu7@x\nKM03Topic=Stopic 5\n"
                                 "W\\w.txt=Stopic 42\nK=Fn3@y\n"));
}

}  // namespace

TEST(IndexerScan, OneCoreAndManyWriteTheSameFiles) {
  struct Way {
    const char* name;
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
  };
  // taskset starts the program itself, so it needs the full path of the binary.
  std::string tvkix = BinaryPath("tvkix");
  const Way ways[] = {
      {"all cores", {}, {}},
      {"one core", {"-c", "0", tvkix}, {}},
      {"counting faults", {}, {{"TVK_FAULT_REPORT", "/dev/null"}}},
  };
  std::map<std::string, std::string> first;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    SpoolDrive spool;
    PutBusySpool(spool);
    // taskset -c 0 ties the run to one processor; the other two ways start tvkix directly.
    RunResult r =
        way.args.empty() ? spool.Run({}, way.env) : RunProgram("/usr/bin/taskset", way.args, spool.drive, way.env);
    ASSERT_EQ(r.status, 0) << r.err;
    // Messages and output are compared as well as the files, so progress lines may not depend on
    // how the threads happen to run.
    std::map<std::string, std::string> files = {{"incoming.tva", spool.Get("incoming.tva")},
                                                {"incoming.tvg", spool.Get("incoming.tvg")},
                                                {"w.txt", ReadFile(spool.drive.Path("w.txt"))},
                                                {"messages", r.err},
                                                {"output", r.out}};
    // The first way sets the reference. It also proves that the comparison means something: all
    // 8000 articles are indexed, killed ones included, and the move and write rules took effect.
    if (first.empty()) {
      first = files;
      EXPECT_EQ(ReadIndex(spool).size(), 8000u);
      EXPECT_NE(files["incoming.tvg"].find(" Dev\r\n"), std::string::npos);
      EXPECT_FALSE(files["w.txt"].empty());
      continue;
    }
    // Compared with == inside EXPECT_TRUE so that a failure names the file instead of printing
    // large texts.
    for (const auto& [name, text] : files) EXPECT_TRUE(text == first[name]) << name << " differs";
  }
}

TEST(IndexerScan, EncodedSubjectsAndAuthorsAreIndexedDecoded) {
  // The index holds Latin-1; a reply with an encoded subject threads with
  // its decoded original; a kill rule typed with the decoded text matches, in
  // both header readers (with and without address rules).
  std::string original = Crlf(
      "From a@x Mon\nFrom: =?utf-8?q?J=C3=BCrgen?= <j@x>\nSubject: Gr\xC3\xBC\xC3\x9F"
      "e\n\nbody\n");
  std::string other = Mail("b@x", "Other");
  // The subject is split into two encoded words on two lines. The line break and blank between
  // them must vanish, or the decoded text would not equal the original's subject and the reply
  // would not thread.
  std::string reply = Crlf(
      "From c@x Mon\nFrom: \"=?iso-8859-1?q?Ren=E9?=\" <r@x>\n"
      "Subject: Re: =?UTF-8?B?R3LDvA==?=\n =?UTF-8?B?w59l?=\n\nbody\n");
  // Latin-1 has no euro sign, so it is indexed as "EUR", and the underscores become blanks. The
  // kill rule has to match this final text.
  std::string spam = Crlf("From d@x Mon\nFrom: d@x\nSubject: =?utf-8?q?=E2=82=AC_for_you?=\n\nbody\n");
  for (const char* act : {"K=SEUR for you\r\n", "K=SEUR for you\r\nM01Dev=Tdev.org\r\n"}) {
    SCOPED_TRACE(act);
    SpoolDrive spool;
    spool.Put("incoming.mai", original + other + reply + spam);
    spool.Put("incoming.act", act);
    ASSERT_EQ(spool.Run().status, 0);
    size_t at = 0;
    // The literals are split before "e" because a hex escape takes in all hex digits that follow,
    // and "\xDFe" would be read as one character.
    std::string want = Record(
        "Gr\xFC\xDF"
        "e",
        "J\xFCrgen", original.size(), 0, at);
    // `at` is now the offset of the reply, which the index lists before "Other" although it comes
    // later in the file.
    at += original.size() + other.size();
    want += Record(
        "Re: Gr\xFC\xDF"
        "e",
        "Ren\xE9", reply.size(), 0, at);
    want += Record("Other", "b@x", other.size(), 0, original.size());
    // Flag 2 shows that the kill rule matched the decoded subject.
    want += Record("EUR for you", "d@x", spam.size(), 2, at + reply.size());
    EXPECT_EQ(spool.Get("incoming.tva"), want);
  }
}
