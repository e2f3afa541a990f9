// The text of an outgoing message in UTF-8: lines that are not UTF-8
// converted from Latin-1, every line end made CR LF, the measure that picks
// 8bit or quoted-printable, and the quoted-printable writer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "reader/writing/bodytext.h"
#include "tests/support/e2e.h"

namespace {

struct BodyTextTest : ::testing::Test {
  TempDrive drive;
  void SetUp() override {
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    setenv("LC_ALL", "C.UTF-8", 1);
  }

  // The text through a sink (quoted-printable or not); sink gets the state.
  std::string Converted(const std::string& text, bool quotedPrintable, TextSink* measured = nullptr) {
    WriteFile(drive.Path("in"), text);
    DosFile* in = DosOpen("c:\\in", "rb");
    TextSink measure = {};
    EXPECT_EQ(ConvertText(in, &measure), 0);
    if (measured) *measured = measure;
    DosSeek(in, 0, SEEK_SET);
    DosFile* out = DosOpen("c:\\out", "wb");
    TextSink sink = {out, quotedPrintable, false, false, 0, 0, 0};
    EXPECT_EQ(ConvertText(in, &sink), 0);
    SinkFinish(&sink);
    DosClose(in);
    EXPECT_EQ(DosClose(out), 0);
    return ReadFile(drive.Path("out"));
  }
};

TEST_F(BodyTextTest, LinesBecomeUtf8WithCrLf) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e\nJ\xFCrgen\r\n",
       "Gr\xC3\xBC\xC3\x9F"
       "e\r\nJ\xC3\xBCrgen\r\n"},
      {"a\rb\r\n\r\nc", "a\r\nb\r\n\r\nc"},  // a lone CR ends a line too
      {"\xC3", "\xC3\x83"},                  // a cut character is Latin-1
  };
  for (const Case& c : cases) EXPECT_EQ(Converted(c.in, false), c.out) << c.in;
}

TEST_F(BodyTextTest, LongLinesAreDecidedInPiecesWithoutSplittingACharacter) {
  std::string line;
  for (int i = 0; i < 3000; i++) line += "\xC3\xA9";  // 6000 bytes, beyond one piece
  TextSink measured;
  EXPECT_EQ(Converted(line + "\n", false, &measured), line + "\r\n");
  EXPECT_TRUE(measured.eightBit);
  EXPECT_EQ(measured.longest, 6000u);
}

TEST_F(BodyTextTest, QuotedPrintableKeepsLinesShortAndBlanksVisible) {
  EXPECT_EQ(Converted("a=b \t\nend ", true), "a=3Db =09\r\nend=20");
  std::string line(100, 'x');
  std::string out = Converted(line + "\xC3\xA9\n", true);
  EXPECT_EQ(out, std::string(75, 'x') + "=\r\n" + std::string(25, 'x') + "=C3=A9\r\n");
  // An encoded byte is never split by a soft break.
  out = Converted(std::string(74, 'x') + "=\n", true);
  EXPECT_EQ(out, std::string(74, 'x') + "=\r\n=3D\r\n");
}

}  // namespace
