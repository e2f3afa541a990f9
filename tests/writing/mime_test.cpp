// MIME attachment parts: base64 against coreutils base64 over sizes around
// the line and read-chunk lengths, the content type table, the file name in
// the part headers and a whole part byte for byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "reader/writing/mime.h"
#include "tests/support/e2e.h"

namespace {

struct MimeTest : ::testing::Test {
  TempDrive drive;
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }

  // Runs fn(input, output) on a file holding content and returns what it wrote.
  template <typename Fn>
  std::string Through(const std::string& content, Fn fn) {
    // The content passes through a real file because the functions under test take DosFile
    // handles. Both handles are closed before the output is read back, and only the close of the
    // output is checked.
    WriteFile(drive.Path("in"), content);
    DosFile* in = DosOpen("c:\\in", "rb");
    DosFile* out = DosOpen("c:\\out", "wb");
    fn(in, out);
    DosClose(in);
    EXPECT_EQ(DosClose(out), 0);
    return ReadFile(drive.Path("out"));
  }
  std::string Base64Of(const std::string& content) {
    return Through(content, [](DosFile* in, DosFile* out) { WriteBase64(in, out); });
  }
  // coreutils base64 in 72-character lines, with CR LF line ends.
  std::string Reference(const std::string& content) {
    WriteFile(drive.Path("ref_in"), content);
    // 72 characters per line matches the encoder. The path is quoted for the shell, and base64
    // ends its lines with a bare LF, which the loop below turns into CR LF.
    std::string command = "base64 -w 72 '" + drive.Path("ref_in") + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text, crlf;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    pclose(pipe);
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
  }
};

// Test data that is the same on every run. 7 is odd, so the sequence 3, 10, 17 and so on takes
// each of the 256 byte values once before it repeats, zero, CR and LF among them.
std::string Bytes(size_t count) {
  std::string s;
  for (size_t i = 0; i < count; i++) s += static_cast<char>((i * 7 + 3) & 0xFF);
  return s;
}

TEST_F(MimeTest, Base64ShortInputsPadToWholeGroups) {
  EXPECT_EQ(Base64Of(""), "");
  EXPECT_EQ(Base64Of("M"), "TQ==\r\n");
  EXPECT_EQ(Base64Of("Ma"), "TWE=\r\n");
  EXPECT_EQ(Base64Of("Man"), "TWFu\r\n");
}

// 54 bytes give 54 / 3 * 4 = 72 characters. 6912 is 128 * 54, so a full read ends exactly at a
// line end; one byte less or more moves the padding to either side of that border, and 20000 bytes
// take three reads.
TEST_F(MimeTest, Base64MatchesCoreutilsAroundLineAndChunkLengths) {
  // 54 bytes fill one line; 6912 bytes are one read of the encoder.
  for (size_t size : {54u, 55u, 108u, 6911u, 6912u, 6913u, 20000u}) {
    std::string data = Bytes(size);
    EXPECT_EQ(Base64Of(data), Reference(data)) << size << " bytes";
  }
  std::string lines = Base64Of(Bytes(55));
  // Byte 55 stands alone on the second line: 72 characters and CR LF, then two characters with
  // "==" and CR LF, 80 in all.
  EXPECT_EQ(lines.size(), 72u + 2 + 4 + 2);
  EXPECT_EQ(lines.substr(74), Reference(Bytes(55)).substr(74));
  EXPECT_EQ(lines.substr(lines.size() - 4), "==\r\n");
}

TEST_F(MimeTest, ContentTypeBySignatureInTableOrder) {
  struct Case {
    // A std::string with explicit lengths, since some signatures contain zero bytes that would end
    // a C string early.
    std::string head;
    const char* type;
  };
  const Case cases[] = {
      {"GIF89a...", "image/gif"},
      {"GIF", "image/gif"},
      {"GI", "application/octet-stream"},
      {std::string("\xFF\xD8\xFF\xE0", 4), "image/jpeg"},
      {std::string("\xFF\xD8", 2), "application/octet-stream"},
      {std::string("\x00\x00\x01\xB3\x10", 5), "video/mpeg"},
      {std::string("\x00\x00\x01", 3), "application/octet-stream"},
      {"%!PS-Adobe", "application/postscript"},
      {"%", "application/octet-stream"},
      {"", "application/octet-stream"},
      {"plain text", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    std::string type, rest;
    Through(c.head, [&](DosFile* in, DosFile*) {
      // ContentTypeOf looks at the first bytes but must put the position back, because the same
      // handle is encoded afterwards. Reading on from here has to give the whole head again;
      // otherwise an attachment would lose its beginning.
      type = ContentTypeOf(in);
      char buffer[16] = {};
      rest.assign(buffer, DosRead(buffer, sizeof buffer, in));
    });
    EXPECT_EQ(type, c.type) << c.head;
    EXPECT_EQ(rest, c.head) << "input left at its start";
  }
}

// A backslash, a slash or a drive colon ends the directory part. Quotes are escaped and line ends
// dropped, so the name stays inside one quoted string on one header line.
TEST_F(MimeTest, NameIsTheLastComponentAsAQuotedString) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"c:\\data\\PIC.GIF", "PIC.GIF"},
      {"a:readme.txt", "readme.txt"},
      {"c:\\dir/sub/x.bin", "x.bin"},
      {"plain", "plain"},
      {"c:\\say \"hi\".txt", "say \\\"hi\\\".txt"},
      {"c:\\a\"; name=\"evil", "a\\\"; name=\\\"evil"},
      {"c:\\two\r\nBcc x", "twoBcc x"},
  };
  for (const Case& c : cases) {
    char name[64];
    AttachmentName(c.path, name, sizeof name);
    EXPECT_STREQ(name, c.name) << c.path;
  }
  // Room for three characters and the terminator. After "ab" the escaped quote needs two more, so
  // it is left out whole; a backslash alone would fit but would then escape the closing quote of
  // the header value.
  char small[4];
  AttachmentName("c:\\ab\"cd", small, sizeof small);
  EXPECT_STREQ(small, "ab") << "an escape is never cut in half";
}

TEST_F(MimeTest, WholePartForAGif) {
  // The body begins with "R0lG", the encoding of "GIF", which shows that finding the type used up
  // no input. The six bytes make one line of eight characters, and an empty line ends the part.
  std::string part = Through(
      "GIF89a", [](DosFile* in, DosFile* out) { EXPECT_EQ(WriteAttachmentPart(in, "c:\\DATA\\PIC.GIF", out), 0); });
  EXPECT_EQ(part,
            "Content-Type: image/gif; name=\"PIC.GIF\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: inline; filename=\"PIC.GIF\"\r\n\r\n"
            "R0lGODlh\r\n"
            "\r\n");
}

}  // namespace
