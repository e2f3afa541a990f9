// MIME decoding: encoded words, the transfer encodings, charsets to Latin-1,
// HTML references and the walk of an article into its display text and parts.
#include "store/mimeparts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <string>
#include <vector>

#include "store/charset.h"
#include "store/entities.h"
#include "store/mimewords.h"
#include "store/transfer.h"
#include "tests/support/e2e.h"

namespace {

// The result is copied into a std::string before TextFree releases the buffer. The data pointer
// may still be null when nothing was written, and building a string from a null pointer is
// undefined, so an empty literal stands in for it.
std::string Latin1(const std::string& utf8) {
  TextBuffer out;
  ConvertToLatin1("UTF-8", utf8.data(), utf8.size(), false, &out);
  std::string s(out.data ? out.data : "", out.length);
  TextFree(&out);
  return s;
}

std::string Header(const std::string& value) {
  TextBuffer out;
  DecodeHeaderText(value.data(), value.size(), &out);
  std::string s(out.data ? out.data : "", out.length);
  TextFree(&out);
  return s;
}

// The texts are std::string because they hold raw bytes and are passed on with an explicit size.
// The name only labels a failing row.
struct TextCase {
  const char* name;
  std::string in;
  std::string out;
};

TEST(MimeWords, DecodeHeaderText) {
  // In the split character row each word carries one byte of a two-byte UTF-8 character. The
  // decoder therefore has to join the bytes of neighbouring words before it converts the charset;
  // converting word by word would meet two invalid halves instead of \xE4.
  const TextCase cases[] = {
      {"plain", "Hello world", "Hello world"},
      {"q utf-8", "=?utf-8?q?J=C3=BCrgen?=", "J\xFCrgen"},
      {"b utf-8", "=?UTF-8?B?SsO8cmdlbg==?=", "J\xFCrgen"},
      {"q underscore", "=?iso-8859-1?Q?a_b?=", "a b"},
      {"adjacent joined", "=?utf-8?q?a?= =?utf-8?q?b?=", "ab"},
      {"adjacent over folding", "=?utf-8?q?a?=\r\n =?utf-8?q?b?=", "ab"},
      {"text between kept", "=?utf-8?q?a?= x =?utf-8?q?b?=", "a x b"},
      {"prefix text", "Re: =?utf-8?q?caf=C3=A9?= menu", "Re: caf\xE9 menu"},
      {"split character", "=?utf-8?b?ww==?= =?utf-8?b?pA==?=", "\xE4"},
      {"language dropped", "=?utf-8*de?q?=C3=9F?=", "\xDF"},
      {"other charset", "=?iso-8859-15?q?5_=A4?=", "5 EUR"},
      {"windows-1252 quotes", "=?windows-1252?q?=93hi=94?=", "\"hi\""},
      {"raw utf-8",
       "Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e"},
      {"raw latin-1 kept",
       "Gr\xFC\xDF"
       "e",
       "Gr\xFC\xDF"
       "e"},
      {"broken word kept", "=?utf-8?x?abc?=", "=?utf-8?x?abc?="},
      {"unclosed word kept", "=?utf-8?q?abc", "=?utf-8?q?abc"},
      {"unknown charset as is", "=?x-nothing?q?ab?=", "ab"},
      {"folding removed", "long\r\n subject", "long subject"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(Header(c.in), c.out) << c.name;
}

TEST(MimeWords, FixedBufferIsCut) {
  char out[8];
  // Ten letters meet eight bytes: seven are stored, the eighth holds the terminating NUL, and the
  // return value counts the stored letters without the NUL.
  EXPECT_EQ(DecodeHeaderValue("=?utf-8?q?abcdefghij?=", out, sizeof out), 7u);
  EXPECT_STREQ(out, "abcdefg");
  char same[32] = "=?utf-8?q?=C3=A9t=C3=A9?=";
  // Source and destination are the same array, so the decoder may not overwrite input it has yet
  // to read. The encoded word shrinks to three characters here.
  DecodeHeaderValue(same, same, sizeof same);
  EXPECT_STREQ(same, "\xE9t\xE9");
}

TEST(Charset, TransliteratesWhatLatin1Lacks) {
  // One character can become several: the euro sign goes in as three bytes and comes out as the
  // three letters EUR, so the output size cannot be taken from the number of characters.
  EXPECT_EQ(Latin1("\xE2\x80\x99 \xE2\x80\x9C\xE2\x80\x9D \xE2\x80\x93 \xE2\x82\xAC"), "' \"\" - EUR");
  EXPECT_EQ(Latin1("\xC5\x82\xC3\xB3"
                   "d\xC5\xBA"),
            "l\xF3"
            "dz");  // Polish letters lose their accent
  EXPECT_EQ(Latin1("a\xFF"
                   "b"),
            "a?b");  // invalid byte
  TextBuffer out;
  // A character cut between two pieces is left over for the next one.
  size_t used = ConvertToLatin1("utf-8", "x\xC3", 2, true, &out);
  // Only the x counts as consumed. The caller must put the remaining \xC3 in front of the next
  // piece, which is why the second call starts with that byte again. Both calls append to the same
  // buffer, giving x followed by \xE9.
  EXPECT_EQ(used, 1u);
  ConvertToLatin1("utf-8", "\xC3\xA9", 2, false, &out);
  EXPECT_EQ(std::string(out.data, out.length), "x\xE9");
  TextFree(&out);
}

// Outgoing text: any charset to UTF-8, a byte not valid in it as U+FFFD.
TEST(Charset, ToUtf8) {
  // The byte \xA4 is the euro sign in ISO-8859-15 but another character in ISO-8859-1, so its row
  // shows that the named charset is really applied.
  struct Case {
    const char* charset;
    std::string in, out;
  } cases[] = {
      {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
      {"ISO-8859-15", "5 \xA4", "5 \xE2\x82\xAC"},
      {"KOI8-R", "\xF0\xD2\xC9", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"UTF-8",
       "a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"x-unknown-charset", "\xE9", "\xC3\xA9"},  // taken as Latin-1
      {"ISO-8859-15", "plain", "plain"},
  };
  for (const Case& c : cases) {
    TextBuffer out;
    ConvertToUtf8(c.charset, c.in.data(), c.in.size(), &out);
    EXPECT_EQ(std::string(out.data ? out.data : "", out.length), c.out) << c.charset;
    TextFree(&out);
  }
}

// The table that spares iconv the common punctuation must say what iconv says.
TEST(Charset, CommonPunctuationAsIconvTransliteratesIt) {
  const unsigned codes[] = {0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0x2015, 0x2018, 0x2019, 0x201A, 0x201B, 0x201C,
                            0x201D, 0x201E, 0x201F, 0x2020, 0x2022, 0x2026, 0x2039, 0x203A, 0x20AC, 0x2122};
  // With //TRANSLIT, glibc takes its replacements from the LC_CTYPE of the current locale, so a
  // UTF-8 locale is installed for this thread before iconv_open. At the end the previous locale
  // goes back first, because a locale still in use must not be freed.
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  ASSERT_NE(utf8, static_cast<locale_t>(nullptr));
  locale_t previous = uselocale(utf8);
  iconv_t cd = iconv_open("ISO-8859-1//TRANSLIT", "UTF-8");
  for (unsigned code : codes) {
    // Every listed code lies between 0x800 and 0xFFFF, so it takes exactly three UTF-8 bytes. For
    // 0x2013 they are 0xE2, 0x80 and 0x93.
    char in[3] = {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
    char buffer[16];
    char* ip = in;
    char* op = buffer;
    size_t il = sizeof in, ol = sizeof buffer;
    // iconv advances op past what it wrote and adds no terminator, so op - buffer is the length of
    // the replacement.
    iconv(cd, &ip, &il, &op, &ol);
    ASSERT_NE(CommonTransliteration(code), nullptr) << std::hex << code;
    EXPECT_EQ(std::string(CommonTransliteration(code)), std::string(buffer, size_t(op - buffer))) << std::hex << code;
    // The full conversion is held to the same answer as the table, so the shortcut and the path
    // around it cannot drift apart unnoticed.
    EXPECT_EQ(Latin1(std::string(in, 3)), std::string(buffer, size_t(op - buffer))) << std::hex << code;
  }
  iconv_close(cd);
  uselocale(previous);
  freelocale(utf8);
  EXPECT_EQ(CommonTransliteration(0x2021), nullptr);
}

TEST(Transfer, Base64AndQuotedPrintable) {
  unsigned char out[64];
  // One state has to follow a part through all its pieces, since it carries the unfinished group
  // from call to call. The first piece is a whole group of three bytes; the second adds two more
  // behind them.
  Base64State state;
  size_t n = DecodeBase64(&state, "SGVs", 4, out);
  n += DecodeBase64(&state, "bG8\r\n=\r\n", 8, out + n);  // a group across two pieces, padding
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "Hello");
  // The size of a part listed by name comes from the line lengths alone.
  for (const char* lines : {"SGVsbG8s\r\nIHdvcmxk\r\nIQ==\r\n", "AAEC\r\n/w==\r\n", "QUJD\nRA=\n"}) {
    // Each decoder gets its own fresh state, and both see the same lines. In the first text the
    // lines give 6, 6 and 1 bytes, 13 in all; the padding in the last group accounts for the
    // missing two.
    Base64State decodeState, countState;
    size_t decoded = 0, counted = 0;
    for (const char* p = lines; *p;) {
      // The length includes the line feed. Every text in the list ends with one; without it the
      // added 1 would carry p past the terminating NUL.
      size_t len = strcspn(p, "\n") + 1;
      decoded += DecodeBase64(&decodeState, p, len, out);
      counted += Base64Length(&countState, p, len);
      p += len;
    }
    EXPECT_EQ(counted, decoded) << lines;
  }
  // Line ends come out as CR LF even where the input has a bare LF, but a last line without an end
  // gets none. Blanks before the line end are dropped, and an escape without two hex digits stays
  // as it was written.
  const TextCase quoted[] = {
      {"hex", "caf=C3=A9\r\n", "caf\xC3\xA9\r\n"},       {"soft break", "long=\r\n", "long"},
      {"trailing blanks dropped", "a  \t\r\n", "a\r\n"}, {"bad escape kept", "=G1 =4\r\n", "=G1 =4\r\n"},
      {"lower-case hex", "=e9\n", "\xE9\r\n"},           {"last line without end", "end=3D", "end="},
  };
  for (const TextCase& c : quoted) {
    char buffer[64];
    // The decoder runs while the constructor's arguments are evaluated, so buffer is filled before
    // the string copies from it.
    EXPECT_EQ(std::string(buffer, DecodeQuotedLine(c.in.data(), c.in.size(), buffer)), c.out) << c.name;
  }
}

TEST(Entities, References) {
  const TextCase cases[] = {
      {"amp", "&amp;", "&"},
      {"nbsp", "&nbsp;", " "},
      {"eacute", "&eacute;", "\xE9"},
      {"decimal", "&#233;", "\xE9"},
      {"hex beyond latin-1", "&#x2019;", "'"},
      {"euro", "&euro;", "EUR"},
  };
  for (const TextCase& c : cases) {
    TextBuffer out;
    // The return value is the number of input bytes used, from the ampersand through the
    // semicolon.
    EXPECT_EQ(DecodeEntity(c.in.data(), c.in.size(), &out), c.in.size()) << c.name;
    EXPECT_EQ(std::string(out.data, out.length), c.out) << c.name;
    TextFree(&out);
  }
  TextBuffer out;
  // Zero means that no reference was recognised: an unknown name, an ampersand followed by a
  // blank, or the code 0, which would put a NUL into the text.
  EXPECT_EQ(DecodeEntity("&unknown;", 9, &out), 0u);
  EXPECT_EQ(DecodeEntity("& b", 3, &out), 0u);
  EXPECT_EQ(DecodeEntity("&#0;", 4, &out), 0u);
  TextFree(&out);
}

// Each test gets its own temporary directory, which TVK_DRIVE_C makes the c: drive, so a file
// written through drive.Path is the one DosOpen finds. The view is kept between calls because Part
// needs the part list that Decode left in it.
class MimeArticle : public ::testing::Test {
 protected:
  TempDrive drive;
  MimeView view;
  std::string article;
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }
  void TearDown() override { FreeMimeView(&view); }

  std::string Decode(const std::string& text, bool unquote = false) {
    article = text;
    WriteFile(drive.Path("a.txt"), text);
    DosFile* f = DosOpen("c:\\a.txt", "rb");
    // The flag is an input of DecodeArticle and has to be set before the call.
    view.unquoteFrom = unquote;
    EXPECT_EQ(DecodeArticle(f, int64_t(text.size()), &view), 0);
    DosClose(f);
    return std::string(view.text.data ? view.text.data : "", view.text.length);
  }

  // Decode must have run first. The index counts from 0 while the labels in the display count from
  // 1, so Part(2) saves what is shown as Part 3.
  std::string Part(int index) {
    WriteFile(drive.Path("a.txt"), article);
    DosFile* in = DosOpen("c:\\a.txt", "rb");
    DosFile* out = DosOpen("c:\\part.bin", "wb");
    EXPECT_EQ(WritePartBody(in, 0, &view, &view.parts[index], out), 0);
    DosClose(in);
    // The output is closed before it is read back, so that bytes still buffered in the stream
    // reach the file.
    DosClose(out);
    return ReadFile(drive.Path("part.bin"));
  }
};

TEST_F(MimeArticle, PlainArticleIsUnchanged) {
  const std::string plain =
      "From: Ann <a@x>\r\nSubject: Plain\r\nX-Long: a\r\n b\r\n\r\n\r\nBody \xE9t\xE9\r\n>From me\r\n";
  // The fold in X-Long stays, and so does the quoted From line, because unquoting was not asked
  // for.
  EXPECT_EQ(Decode(plain), plain);
  // Two empty lines follow the headers, and both belong to the header length: Body starts at byte
  // 52.
  EXPECT_EQ(view.headerLength, int64_t(plain.find("Body")));
  ASSERT_EQ(view.partCount, 1);
  EXPECT_TRUE(view.parts[0].shown);
}

TEST_F(MimeArticle, HeadersAndUtf8Body) {
  const std::string text =
      "Subject: =?utf-8?q?Gr=C3=BC=C3=9Fe?=\r\nFrom: =?utf-8?b?SsO8cmdlbg==?=\r\n <j@x>\r\n"
      "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "Sch=C3=B6n =E2=80=93 soft=\r\nly\r\n";
  // Only the encoded values and the body change. The Content-Type and transfer encoding lines are
  // shown as received, although the displayed body is already decoded Latin-1.
  EXPECT_EQ(Decode(text),
            "Subject: Gr\xFC\xDF"
            "e\r\nFrom: J\xFCrgen <j@x>\r\n"
            "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            "Sch\xF6n - softly\r\n");
}

TEST_F(MimeArticle, MultipartShowsPlainAndNamesOtherParts) {
  const std::string text =
      "Subject: parts\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\npreamble\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=inner\r\n\r\n"
      "--inner\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\nplain caf\xE9\r\n"
      "--inner\r\nContent-Type: text/html\r\n\r\n<p>html</p>\r\n--inner--\r\n"
      "--outer\r\nContent-Type: image/png; name=\"=?utf-8?q?b=C3=BCld.png?=\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nAAECAw==\r\n"
      "--outer\r\nContent-Type: message/rfc822\r\n\r\nSubject: =?utf-8?q?inner_mail?=\r\n\r\ninner body\r\n"
      "--outer--\r\nepilogue\r\n";
  std::string shown = Decode(text);
  // The preamble, the epilogue and the HTML alternative leave no trace. The image is reduced to a
  // label whose size follows from its base64 text: two groups, the last with two padding signs,
  // make 3 + 1 bytes.
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n") + 4),
            "plain caf\xE9\r\n[Part 3: b\xFCld.png, image/png, 4 bytes]\r\n\r\nSubject: inner mail\r\n\r\n"
            "inner body\r\n");
  // The multipart containers are not counted, only the leaves: plain text, HTML, image and
  // enclosed message.
  ASSERT_EQ(view.partCount, 4);
  EXPECT_STREQ(view.parts[1].type, "text/html");
  EXPECT_FALSE(view.parts[1].shown);
  EXPECT_EQ(Part(2), std::string("\x00\x01\x02\x03", 4));
  // The line end before a boundary belongs to the boundary, so the saved part lacks the CR LF that
  // the display shows after it.
  EXPECT_EQ(Part(0), "plain caf\xE9");
  EXPECT_FALSE(view.html);
}

TEST_F(MimeArticle, HtmlOnlyAlternativeAndLateplainPart) {
  const std::string htmlOnly =
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/html; charset=utf-8\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nPHA+Q2Fmw6kgJmFtcDsgJmVhY3V0ZTs8L3A+\r\n--b--\r\n";
  std::string shown = Decode(htmlOnly);
  // Tags stay in the text while character references are resolved, so the encoded and the named
  // accent both end as \xE9.
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n") + 4), "<p>Caf\xE9 & \xE9</p>");
  EXPECT_TRUE(view.html);
  // A plain part after the HTML one replaces it.
  const std::string late =
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n--b\r\nContent-Type: text/html\r\n\r\n<b>x</b>\r\n"
      "--b\r\nContent-Type: text/plain\r\n\r\nplain\r\n--b--\r\n";
  shown = Decode(late);
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n") + 4), "plain\r\n");
}

TEST_F(MimeArticle, MboxrdQuotingUndoneForMail) {
  const std::string text = "Subject: q\r\n\r\n>From here\r\n>>From there\r\n> From kept\r\n";
  std::string shown = Decode(text, true);
  // One > is removed where a run of them stands directly before From. The blank in the third line
  // breaks that pattern.
  EXPECT_EQ(shown.substr(shown.find("\r\n\r\n") + 4), "From here\r\n>From there\r\n> From kept\r\n");
}

TEST_F(MimeArticle, ArticleWithoutEmptyLineHasNoHeaderLength) {
  Decode("Subject: only a header\r\n");
  EXPECT_EQ(view.headerLength, 0);
}

}  // namespace

namespace {

// Real messages from CPython's e-mail tests (tests/fixtures/mime/README).
struct RealCase {
  const char* file;
  std::vector<std::string> shown;  // texts the display holds, in this order
  int parts;
  // The index counts from 0, unlike the labels in the shown texts.
  int savedPart;           // index of a part to save, or -1
  std::string savedStart;  // what the saved file starts with
};

std::string Fixture(const char* name) { return ReadFile(std::string(TVK_SOURCE_DIR) + "/tests/fixtures/mime/" + name); }

TEST_F(MimeArticle, RealMessages) {
  // The expected labels stop before the byte count, so these rows do not check the size.
  const RealCase cases[] = {
      {"msg_07.txt", {"This is the dingus fish.", "[Part 2: dingusfish.gif, image/gif, "}, 2, 1, "GIF87a"},
      {"msg_10.txt",
       {"This is a 7bit encoded message.", "\xA1This is a Quoted Printable encoded message!",
        "This is a Base64 encoded message.", "This has no Content-Transfer-Encoding: header."},
       5,
       2,
       "This is a Base64 encoded message."},
      {"msg_15.txt", {"Some removed test.", "[Part 3: xx.gif, image/gif, "}, 3, -1, ""},
      {"msg_26.txt", {"Simple email with attachment.", "[Part 2: clock.bmp, application/riscos, "}, 2, 1, "BMv"},
      {"msg_33.txt", {"part 1", "part 2"}, 2, -1, ""},
      {"encoded_subject.txt",
       {"Subject: Die Mieter treten hier ein werden mit einem Foerderband komfortabel den Korridor entlang, an "
        "s\xFC"
        "dl\xFCndischen Wandgem\xE4lden vorbei, gegen die rotierenden Klingen bef\xF6rdert. "
        "Financni metropole se hroutily pod tlakem jejich duvtipu.. ?",
        "Body."},
       1,
       -1,
       ""},
  };
  for (const RealCase& c : cases) {
    std::string shown = Decode(Fixture(c.file));
    size_t at = 0;
    for (const std::string& text : c.shown) {
      size_t found = shown.find(text, at);
      EXPECT_NE(found, std::string::npos) << c.file << ": " << text << "\n" << shown;
      // The search goes on behind the last hit, which enforces the order. After a miss the
      // position stays, so the remaining texts are still looked for.
      if (found != std::string::npos) at = found + text.size();
    }
    EXPECT_EQ(shown.find("R0lGOD"), std::string::npos) << c.file << ": base64 shown";
    EXPECT_EQ(view.partCount, c.parts) << c.file;
    if (c.savedPart >= 0) {
      EXPECT_EQ(Part(c.savedPart).substr(0, c.savedStart.size()), c.savedStart) << c.file;
    }
  }
}

}  // namespace
