// Header helpers: subject and author from article headers, display names,
// reply prefixes and the same-thread test, and raw and quoted article copies.
#include "store/headers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "kit/fault.h"
#include "tests/support/e2e.h"

namespace {

// Checks header reading, name and subject helpers and article copying, mostly with tables of cases
// run in a loop under a trace that names the failing row. Tests that need a file use the fixture:
// content is written to the temporary drive, opened again through the DOS path and handed to the
// function under test. The results are then compared as texts, stream positions or the bytes of an
// output file. The drive and fault settings travel in environment variables, so they must be in
// place before the calls that depend on them. The name, reply prefix and subject comparison tests
// work on plain strings and need no drive.
class HeadersTest : public ::testing::Test {
 protected:
  TempDrive drive;
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }
  // Runs also when an ASSERT ends a test early, so a fault setting can't leak into the next test.
  // The variable goes first, then the reset, the same order as in CopyReportsFailedWrites.
  void TearDown() override {
    unsetenv("TVK_FAIL");
    FaultReset();
  }

  // Each call rewrites the same in.txt, so callers close the previous file first, and they own the
  // one returned. A failed open is only an EXPECT, since ASSERT can't be used in a function that
  // returns a value; the null then reaches the caller.
  DosFile* OpenWith(const std::string& content, const char* mode = "rb") {
    WriteFile(drive.Path("in.txt"), content);
    DosFile* f = DosOpen("c:\\in.txt", mode);
    EXPECT_NE(f, nullptr);
    return f;
  }
};

struct HeaderCase {
  const char* name;
  std::string text;
  // When set, the author text comes from To or Newsgroups and From is ignored.
  bool recipientMode;
  // Number of bytes the walk may use, or -1 for no limit. Zero is a real limit and yields both
  // fallback texts.
  int64_t limit;
  std::string subject;
  std::string author;
};

// Every row goes through the file reader and then the memory reader, and both must give the same
// texts.
TEST_F(HeadersTest, ReadHeadersCases) {
  const std::string longSubject(300, 's');
  // A long line whose continuation looks like a header must stay one line.
  const std::string longWithFakeHeader = "X-Long: " + std::string(246, 'x') + "From: fake\r\nFrom: real\r\n\r\n";
  // Twelve bytes with its line end, so a limit of first.size() falls exactly between this line and
  // the next. The fold " more" after it is then out of reach and the subject stays "A".
  const std::string first = "Subject: A\r\n";
  // Some rows turn on exact counts. In "cut after unfolding", 120 a's, the one blank that replaces
  // the fold and 6 b's make the 127 characters that fit. In "limit inside a line", 12 bytes cover
  // "Subject: Alp". "fold keeps blanks before it" gives two blanks, one from the line and one from
  // the fold. An author loses just one blank after the colon, while a subject is trimmed at both
  // ends. The literal "a\xE9" "b" is split because b would otherwise be read as a hex digit.
  const HeaderCase cases[] = {
      {"both", "From: Ann <a@x>\r\nSubject: Hello\r\n\r\nbody", false, -1, "Hello", "Ann <a@x>"},
      {"single character", "Subject: X\r\n\r\n", false, -1, "X", "(unknown)"},
      {"encoded words over a fold",
       "Subject: =?utf-8?q?a=C3=A9?=\r\n =?utf-8?q?b?=\r\nFrom: =?utf-8?b?w6k=?= <e@x>\r\n", false, -1,
       "a\xE9"
       "b",
       "\xE9 <e@x>"},
      {"decoded line ends become blanks", "Subject: =?utf-8?q?a=0D=0Ab=00c?=\r\n", false, -1, "a  b c", "(unknown)"},
      {"long encoded subject cut after decoding", "Subject: =?utf-8?q?" + std::string(200, 'x') + "?=\r\n", false, -1,
       std::string(127, 'x'), "(unknown)"},
      {"blank subject filled later", "Subject:    \r\nSubject: Later\r\n\r\n", false, -1, "Later", "(unknown)"},
      {"only blanks", "Subject:   \t \r\n\r\n", false, -1, "(no subject)", "(unknown)"},
      {"nothing", "", false, -1, "(no subject)", "(unknown)"},
      {"keys ignore case", "SUBJECT: Up\r\nfrom: low\r\n", false, -1, "Up", "low"},
      {"subject trimmed", "Subject: \t Hi there \t\r\n", false, -1, "Hi there", "(unknown)"},
      {"author keeps its blanks", "From:   ann  \r\n", false, -1, "(no subject)", "  ann  "},
      {"first author wins", "From: one\r\nFrom: two\r\n", false, -1, "(no subject)", "one"},
      {"blank after the colon optional", "Subject:x\r\nFrom:y\r\n", false, -1, "x", "y"},
      {"key needs its colon", "Subjects: x\r\nFromage: y\r\n", false, -1, "(no subject)", "(unknown)"},
      {"folded subject", "Subject: Hello\r\n   world\r\nFrom: a\r\n\r\n", false, -1, "Hello world", "a"},
      {"fold keeps blanks before it", "Subject: a \r\n\tb\r\n", false, -1, "a  b", "(unknown)"},
      {"folded author", "From: Ann\r\n <a@x>\r\nSubject: s\r\n", false, -1, "s", "Ann <a@x>"},
      {"fold after both found", "From: a\r\nSubject: s\r\n more\r\n\r\n", false, -1, "s more", "a"},
      {"value only on the folded line", "Subject:\r\n  Late\r\n", false, -1, "Late", "(unknown)"},
      {"trailing blank fold dropped", "Subject: x\r\n   \r\n\r\n", false, -1, "x", "(unknown)"},
      {"LF-only fold", "Subject: a\n b\n\nFrom: body\n", false, -1, "a b", "(unknown)"},
      {"stray continuation ignored", " Subject: no\r\nSubject: yes\r\n", false, -1, "yes", "(unknown)"},
      {"other header's fold ignored", "X-A: 1\r\n Subject: no\r\n", false, -1, "(no subject)", "(unknown)"},
      {"cut after unfolding", "Subject: " + std::string(120, 'a') + "\r\n " + std::string(20, 'b') + "\r\n", false, -1,
       std::string(120, 'a') + " " + std::string(6, 'b'), "(unknown)"},
      {"bare CR ends what a line adds", "Subject: a\rb\r\n c\r\nFrom: d\re\r\n", false, -1, "a c", "d"},
      {"recipient folded To", "To: Bob\r\n <b@x>\r\n", true, -1, "(no subject)", "Bob <b@x>"},
      {"fold stops at the limit", first + " more\r\n", false, int64_t(first.size()), "A", "(unknown)"},
      {"body is not header", "Path: x\r\n\r\nFrom: body\r\nSubject: body\r\n", false, -1, "(no subject)", "(unknown)"},
      {"text stream end of header", "Subject: s\n\nFrom: body\n", false, -1, "s", "(unknown)"},
      {"LF-only author", "From: bob\nSubject: s\n", false, -1, "s", "bob"},
      {"subject cut at 127", "Subject: " + longSubject + "\r\n", false, -1, std::string(127, 's'), "(unknown)"},
      {"long line continuation", longWithFakeHeader, false, -1, "(no subject)", "real"},
      {"recipient To", "From: a\r\nTo: Bob\r\nSubject: s\r\n", true, -1, "s", "Bob"},
      {"recipient Newsgroups", "Newsgroups: comp.x\r\nTo: b\r\n", true, -1, "(no subject)", "comp.x"},
      {"recipient ignores From", "From: a\r\n\r\n", true, -1, "(no subject)", "(unknown)"},
      {"limit ends the article", first + "From: next\r\nSubject: B\r\n", false, int64_t(first.size()), "A",
       "(unknown)"},
      {"limit inside a line", "Subject: Alpha\r\nFrom: next\r\n", false, 12, "Alp", "(unknown)"},
      {"limit zero", "Subject: A\r\nFrom: b\r\n", false, 0, "(no subject)", "(unknown)"},
      {"limit past the end", "Subject: A\r\nFrom: b\r\n", false, 1000, "A", "b"},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile* f = OpenWith(c.text);
    char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
    ReadHeaders(f, subject, author, c.recipientMode, c.limit);
    EXPECT_EQ(subject, c.subject);
    EXPECT_EQ(author, c.author);
    DosClose(f);
    // The same bytes in memory give the same texts.
    size_t count = c.limit < 0 ? c.text.size() : std::min(c.text.size(), size_t(c.limit));
    // Memory has no separate limit, so the byte count plays that part: the whole text for -1, and
    // never more than the text holds, as in the row with limit 1000.
    EXPECT_TRUE(ReadHeadersFrom(c.text.data(), count, true, subject, author, c.recipientMode));
    EXPECT_EQ(subject, c.subject);
    EXPECT_EQ(author, c.author);
    // A caller may pass null for the author, and the subject must come out the same.
    EXPECT_TRUE(ReadHeadersFrom(c.text.data(), count, true, subject, nullptr, c.recipientMode));
    EXPECT_EQ(subject, c.subject);
  }
}

// The walk's result does not depend on where a line reader cuts a line after
// its first 16 bytes (the indexer reads other pieces than ReadHeaders).
TEST_F(HeadersTest, HeaderWalkIgnoresPieceBoundaries) {
  const std::string texts[] = {
      "Subject: Hello\r\n   world \t\r\nFrom: Ann\r\n\t<a@x>\t\r\n\r\nSubject: body\r\n",
      "From:  two  blanks\r\nSubject:\ttab\t\r\n",
      "X: " + std::string(300, 'x') + "\r\nSubject: " + std::string(140, 's') + "\r\n z\r\n",
      "Subject: a\x00hidden\r\n b\r\nFrom: c\rd\r\n e\r\n",
  };
  for (const std::string& text : texts) {
    // The reference result, subject then author, from a walk fed one whole line at a time.
    char whole[2][HEADER_TEXT_SIZE];
    HeaderWalk walk;
    StartHeaderWalk(&walk, whole[0], whole[1], false);
    for (size_t at = 0; at < text.size();) {
      size_t lf = text.find('\n', at);
      size_t end = lf == std::string::npos ? text.size() : lf + 1;
      if (!HeaderWalkPiece(&walk, text.data() + at, end - at)) break;
      at = end;
    }
    // Needed also after the loop breaks off early; the texts are compared only once the walk is
    // finished.
    FinishHeaderWalk(&walk);
    for (size_t piece : {1, 2, 7, 254}) {
      SCOPED_TRACE(piece);
      char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
      StartHeaderWalk(&walk, subject, author, false);
      for (size_t at = 0; at < text.size();) {
        size_t lf = text.find('\n', at);
        bool lineStart = at == 0 || text[at - 1] == '\n';
        // No piece crosses a line end; the first piece of a line has up to 16 bytes and later ones
        // up to `piece`. With piece 7, the 20-byte line "From:  two  blanks" arrives as 16 and 4
        // bytes.
        size_t end = std::min(lf == std::string::npos ? text.size() : lf + 1, at + (lineStart ? 16 : piece));
        if (!HeaderWalkTake(&walk, text.data() + at, end - at)) break;
        at = end;
      }
      FinishHeaderWalk(&walk);
      EXPECT_STREQ(subject, whole[0]);
      EXPECT_STREQ(author, whole[1]);
    }
  }
}

// With both texts found the walk stops inside the header; with a limit it
// never takes a byte beyond it.
TEST_F(HeadersTest, ReadHeadersStreamPosition) {
  DosFile* f = OpenWith("Subject: s\r\nFrom: a\r\nNext: line\r\n");
  char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
  ReadHeaders(f, subject, author, false);
  // 12 bytes of Subject line and 9 of From line. The walk must still notice a fold after the
  // second text, yet the Next line stays unread.
  EXPECT_EQ(DosTell(f), 21);
  DosClose(f);

  f = OpenWith("Path: a\r\nX: " + std::string(600, 'x') + "\r\nSubject: late\r\n");
  // Byte 300 lies inside the long X line, which starts at 9, and the Subject line begins only at
  // 614.
  ReadHeaders(f, subject, author, false, 300);
  EXPECT_EQ(DosTell(f), 300);
  EXPECT_STREQ(subject, "(no subject)");
  DosClose(f);
}

// Spool files are outside input: on random bytes the walk keeps within its
// limit and its buffers.
TEST_F(HeadersTest, ReadHeadersSurvivesGarbage) {
  // A fixed seed, so a failing run can be repeated.
  std::mt19937 rng(5);
  // The array's closing NUL is among the picks too, because sizeof counts it.
  const char letters[] = "Subject: From: To: x\r\n\t \x01";
  std::string content;
  for (int i = 0; i < 200000; i++)
    content += i % 3 ? letters[rng() % (sizeof letters)] : static_cast<char>(rng() % 256);
  DosFile* f = OpenWith(content);
  // The step is odd, so starts alternate between even and odd and both author modes get their
  // turn. The last start plus the largest limit stays below 200000, so it is the limit and not the
  // end of the file that must stop the walk.
  for (int64_t start = 0; start < 190000; start += 997) {
    int64_t limit = static_cast<int64_t>(rng() % 3000);
    ASSERT_EQ(DosSeek(f, start, SEEK_SET), 0);
    char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
    ReadHeaders(f, subject, author, start % 2 == 0, limit);
    // The limit counts from the position the stream had at the call, not from the start of the
    // file.
    EXPECT_LE(DosTell(f), start + limit);
    EXPECT_LT(strlen(subject), size_t(HEADER_TEXT_SIZE));
    EXPECT_LT(strlen(author), size_t(HEADER_TEXT_SIZE));
  }
  DosClose(f);
}

struct NameCase {
  const char* value;
  std::string name;
};

// The rows fix an order of choice: text after the last opening parenthesis, closed or not, then a
// quoted name, then what stands before the angle bracket. Blanks at the front survive inside
// parentheses and quotes, but not before a bare name.
TEST(ExtractName, Cases) {
  const std::string longName(200, 'n');
  const NameCase cases[] = {
      {"ann@x.org (Ann Smith)", "Ann Smith"},
      {"ann@x.org ( Ann  Smith )", " Ann  Smith"},
      {"(first) ann@x.org (second", "second"},
      {"x (Name <y>)", "Name"},
      {"(Ann \"Smith\")", "Ann \"Smith"},
      {"\"Ann Smith\" <ann@x.org>", "Ann Smith"},
      {"\" Ann \" <a@x>", " Ann "},
      {"\"Unclosed <a@x>", "Unclosed <a@x>"},
      {"Ann Smith <ann@x.org>", "Ann Smith"},
      {" \tAnn\t <a@x>", "Ann"},
      {"ann@x.org", "ann@x.org"},
      {"a@x) trailing", "a@x"},
      {"", ""},
      {"<a@x>", "a@x"},  // only an address in brackets: the address
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(ExtractName(c.value), c.name);
  }
  EXPECT_EQ(ExtractName(longName.c_str()), std::string(127, 'n'));
  // The cut to 127 characters holds for a name in parentheses as well as for a plain value.
  EXPECT_EQ(ExtractName(("(" + longName + ")").c_str()), std::string(127, 'n'));
}

// Prefixes are dropped repeatedly, in either case and with any mix of white space around them, but
// "Re" must be followed directly by its colon.
TEST(SkipReplyPrefix, Cases) {
  EXPECT_STREQ(SkipReplyPrefix(" \t re: Re:RE:x"), "x");
  EXPECT_STREQ(SkipReplyPrefix("Re:\r\n\v\f re: y"), "y");
  EXPECT_STREQ(SkipReplyPrefix("Reply"), "Reply");
  EXPECT_STREQ(SkipReplyPrefix("Re : x"), "Re : x");
  EXPECT_STREQ(SkipReplyPrefix("Re:"), "");
  EXPECT_STREQ(SkipReplyPrefix(""), "");
}

struct CompareCase {
  const char* a;
  const char* b;
  bool sameThread;
};

// After reply prefixes are dropped, two subjects match if they are equal or if the longer goes on
// with white space where the shorter ends. Hence "Meeting tomorrow" matches "Meeting" but
// "Meetings" doesn't, and an empty subject matches only another empty one.
TEST(SubjectCompare, Cases) {
  const CompareCase cases[] = {
      {"Re: Meeting", "meeting", true},
      {"Meeting", "Meeting tomorrow", true},
      {"Meeting tomorrow", "Meeting", true},
      {"Meeting", "Meetings", false},
      {"Meetings", "Meeting", false},
      {"Re: re:RE: Plans", "Plans", true},
      {"Meeting\ttab", "re:MEETING", true},
      {"Meeting\r", "Meeting", true},
      {"", "", true},
      {"Re:", "", true},
      {"", "anything", false},
      {"ab", "ac", false},
      {"ab", "abc", false},
      {"Reply", "Re:ply", false},
      {"Re : x", "x", false},
      {"\xC4rger", "\xE4rger", false},  // only ASCII letters fold
      {"caf\xE9", "CAF\xE9 au lait", true},
  };
  for (const CompareCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " | " + c.b);
    // Only zero or not zero matters here; the sign of the result isn't tested.
    EXPECT_EQ(SubjectCompare(c.a, c.b) == 0, c.sameThread);
  }
}

TEST_F(HeadersTest, RawCopyTakesExactBytes) {
  std::string content;
  // The multiplier is odd, so each run of 256 bytes holds every byte value once, NUL, CR and LF
  // included.
  for (int i = 0; i < 40000; i++) content += static_cast<char>((i * 7919) % 256);
  struct {
    int64_t start, length, expected;
  } cases[] = {
      {0, 30000, 30000},
      {100, -1, 39900},    // to the end
      {39500, 1000, 500},  // input ends early: no error, the count tells
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    DosFile* in = OpenWith(content);
    DosFile* out = DosOpen("c:\\out.txt", "wb");
    ASSERT_EQ(DosSeek(in, c.start, SEEK_SET), 0);
    // Starts at a value no row expects, so the row that copies nothing still proves that the count
    // was written.
    int64_t copied = -1;
    EXPECT_EQ(CopyArticle(in, out, c.length, nullptr, &copied), 0);
    EXPECT_EQ(copied, c.expected);
    EXPECT_EQ(DosTell(in), c.start + c.expected);
    // Closed before the file is read back, so that buffered output has reached it.
    EXPECT_EQ(DosClose(out), 0);
    EXPECT_EQ(ReadFile(drive.Path("out.txt")), content.substr(c.start, c.expected));
    DosClose(in);
  }
}

struct QuoteCase {
  const char* name;
  std::string input;
  // Input bytes due, or -1 for all. A line that starts within them is copied whole: length 2 of
  // "abc\r\nd" still gives all of "abc", while length 5 ends at the line end and leaves "d" out.
  int64_t length;
  std::string output;
};

TEST_F(HeadersTest, QuotedCopyCases) {
  const std::string longLine(3000, 'L');
  const std::string boundary(1022, 'b');  // its CR is the last byte of a chunk
  const QuoteCase cases[] = {
      {"lines", "a\r\nb\r\n\r\nc", -1, "> a\r\n> b\r\n> \r\n> c"},
      {"length ends inside a line", "abc\r\nd\r\n", 2, "> abc\r\n"},
      {"length ends at a line end", "abc\r\nd\r\n", 5, "> abc\r\n"},
      {"LF-only text", "a\nb\n", -1, "> a\n> b\n"},
      {"3000-character line", longLine + "\r\nx\r\n", -1, "> " + longLine + "\r\n> x\r\n"},
      {"CR LF across chunks", boundary + "\r\nnext\r\n", -1, "> " + boundary + "\r\n> next\r\n"},
      {"NUL bytes", std::string("a\0b\r\nc", 6), -1, std::string("> a\0b\r\n> c", 10)},
      {"nothing due", "abc\r\n", 0, ""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.name);
    DosFile* in = OpenWith(c.input);
    DosFile* out = DosOpen("c:\\out.txt", "wb");
    int64_t copied = -1;
    EXPECT_EQ(CopyArticle(in, out, c.length, "> ", &copied), 0);
    EXPECT_EQ(DosClose(out), 0);
    EXPECT_EQ(ReadFile(drive.Path("out.txt")), c.output);
    int64_t prefixes = std::count(c.output.begin(), c.output.end(), '>');
    // The count covers input bytes without the two-byte prefixes. For "lines", 17 bytes of output
    // less 4 prefixes leave 9. Counting '>' works because no input contains one.
    EXPECT_EQ(copied, static_cast<int64_t>(c.output.size()) - 2 * prefixes);
    DosClose(in);
  }
}

TEST_F(HeadersTest, CopyReportsFailedWrites) {
  const std::string content = "line one\r\nline two\r\n";
  struct {
    const char* fail;
    const char* prefix;
  } cases[] = {{"write:1", nullptr}, {"write:1", "> "}, {"write:2", "> "}, {"write:4", "> "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fail) + (c.prefix ? " quoted" : " raw"));
    DosFile* in = OpenWith(content);
    DosFile* out = DosOpen("c:\\out.txt", "wb");
    // Set only after both files are open, so the fault can't strike the preparation, and cleared
    // before they are closed and the next row writes its input.
    setenv("TVK_FAIL", c.fail, 1);
    FaultReset();
    EXPECT_EQ(CopyArticle(in, out, -1, c.prefix), -1);
    unsetenv("TVK_FAIL");
    FaultReset();
    DosClose(out);
    DosClose(in);
  }
}

}  // namespace
