// Line views (DosReadLine): lines against a model in both stream modes,
// positions after each line, lines longer than the stream's buffer, seeking
// back over a translated line end, and one read call per line for faults.
#include <random>
#include <string>
#include <vector>

#include "kit/dos.h"
#include "tests/kit/kit_test_util.h"

namespace {

class ReadLineTest : public KitDriveTest {
 protected:
  DosFile* OpenWith(const std::string& content, const char* mode) {
    WriteFile(Host("in.txt"), content);
    DosFile* f = DosOpen("c:\\in.txt", mode);
    EXPECT_NE(f, nullptr);
    return f;
  }
};

// Every line of f as a string, checking that the view is well formed.
std::vector<std::string> AllLines(DosFile* f) {
  std::vector<std::string> lines;
  size_t length = 99;
  while (const char* line = DosReadLine(f, &length)) {
    EXPECT_GT(length, 0u);
    lines.emplace_back(line, length);
  }
  EXPECT_EQ(length, 0u);
  return lines;
}

// The lines a stream holds: split after each LF; in text mode a CR LF is one LF.
std::vector<std::string> ModelLines(const std::string& raw, bool text) {
  std::vector<std::string> lines;
  std::string current;
  for (size_t i = 0; i < raw.size(); i++) {
    if (text && raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    current += raw[i];
    if (raw[i] == '\n') {
      lines.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) lines.push_back(current);
  return lines;
}

TEST_F(ReadLineTest, LinesMatchTheModelInBothModes) {
  std::mt19937 rng(5);
  const char bytes[] = {'a', 'b', '\r', '\n', '\0', '\x01', '\xff', ' '};
  std::vector<std::string> contents = {"", "a", "\n", "\r\n", "a\r", "\r\r\n", "one\r\ntwo\nthree", "x\0y\r\n"};
  contents.back().assign("x\0y\r\n", 5);
  for (int round = 0; round < 30; round++) {
    std::string content;
    size_t size = rng() % 20000;
    for (size_t i = 0; i < size; i++) content += bytes[rng() % sizeof bytes];
    contents.push_back(content);
  }
  for (const std::string& content : contents) {
    for (const char* mode : {"rb", "rt"}) {
      SCOPED_TRACE(std::string(mode) + " of " + std::to_string(content.size()) + " bytes");
      DosFile* f = OpenWith(content, mode);
      EXPECT_EQ(AllLines(f), ModelLines(content, mode[1] == 't'));
      EXPECT_TRUE(DosEof(f));
      EXPECT_FALSE(DosError(f));
      DosClose(f);
    }
  }
}

// The stream's position after a line is the byte after its raw line end, so
// the other reading calls go on where the line ended.
TEST_F(ReadLineTest, OtherReadsContinueAfterTheLine) {
  for (const char* mode : {"rb", "rt"}) {
    SCOPED_TRACE(mode);
    DosFile* f = OpenWith("ab\r\ncd\r\nef", mode);
    size_t length;
    ASSERT_NE(DosReadLine(f, &length), nullptr);
    EXPECT_EQ(DosTell(f), 4);
    EXPECT_EQ(DosGetc(f), 'c');
    char buf[16];
    ASSERT_NE(DosGets(buf, sizeof buf, f), nullptr);
    EXPECT_EQ(DosTell(f), 8);
    const char* line = DosReadLine(f, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, length), "ef");
    DosClose(f);
  }
}

// A text stream turns CR LF into LF inside its buffer; reading the same
// bytes again after a seek back must give the file's bytes, not the altered ones.
TEST_F(ReadLineTest, SeekingBackRereadsTheFilesBytes) {
  DosFile* f = OpenWith("ab\r\ncd\r\n", "rt");
  size_t length;
  ASSERT_NE(DosReadLine(f, &length), nullptr);
  ASSERT_NE(DosReadLine(f, &length), nullptr);
  ASSERT_EQ(DosSeek(f, 0, SEEK_SET), 0);
  char buf[64];
  size_t n = DosRead(buf, sizeof buf, f);
  EXPECT_EQ(std::string(buf, n), "ab\ncd\n");
  ASSERT_EQ(DosSeek(f, 2, SEEK_SET), 0);
  const char* line = DosReadLine(f, &length);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line, length), "\n");
  DosClose(f);

  f = OpenWith("ab\r\ncd\r\n", "rb");
  ASSERT_NE(DosReadLine(f, &length), nullptr);
  ASSERT_EQ(DosSeek(f, 0, SEEK_SET), 0);
  line = DosReadLine(f, &length);
  EXPECT_EQ(std::string(line, length), "ab\r\n");
  DosClose(f);
}

// A line longer than the stream's buffer (256 KiB for large files) arrives
// in pieces; a CR LF across the pieces' edge still arrives as LF in text mode.
TEST_F(ReadLineTest, LongLinesArriveInPieces) {
  const size_t buffer = 256 * 1024;
  std::string longLine = std::string(buffer - 1, 'x') + "\r\n";
  std::string content = longLine + std::string(buffer * 2, 'y') + "\nend";
  for (const char* mode : {"rb", "rt"}) {
    SCOPED_TRACE(mode);
    bool text = mode[1] == 't';
    DosFile* f = OpenWith(content, mode);
    std::vector<std::string> pieces = AllLines(f);
    std::string joined;
    for (const std::string& piece : pieces) {
      EXPECT_LE(piece.size(), buffer);
      joined += piece;
    }
    std::vector<std::string> model = ModelLines(content, text);
    std::string expected;
    for (const std::string& line : model) expected += line;
    EXPECT_EQ(joined, expected);
    // Only line ends and the file's end close a piece early.
    ASSERT_GE(pieces.size(), 4u);
    EXPECT_EQ(pieces.back(), "end");
    if (text) {
      EXPECT_EQ(pieces[0], std::string(buffer - 1, 'x'));
      EXPECT_EQ(pieces[1], "\n");
    } else {
      EXPECT_EQ(pieces[0], std::string(buffer - 1, 'x') + "\r");
    }
    DosClose(f);
  }
}

TEST_F(ReadLineTest, EachCallIsOneRead) {
  SetFault("TVK_FAIL", "read:2");
  DosFile* f = OpenWith("one\ntwo\nthree\n", "rb");
  size_t length;
  const char* line = DosReadLine(f, &length);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line, length), "one\n");
  EXPECT_EQ(DosReadLine(f, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_TRUE(DosError(f));
  line = DosReadLine(f, &length);
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(std::string(line, length), "two\n");  // the failed call took nothing
  EXPECT_EQ(DosReadLine(nullptr, &length), nullptr);
  DosClose(f);
}

}  // namespace
