// Line pieces: their lengths add up to exactly the bytes the stream holds,
// NUL bytes included (also at the very end of a file without a line end).
#include "store/lines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "tests/support/e2e.h"

namespace {

// What a text stream delivers: every CR LF as LF.
std::string TextView(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); i++) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

TEST(LinePieces, LengthsCoverEveryByte) {
  TempDrive drive;
  setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
  std::mt19937 rng(3);
  const char bytes[] = {'a', '\r', '\n', '\0'};
  std::vector<std::string> contents = {std::string("ab\0\0", 4), std::string("a\r\n\0", 4), "x\r", "\r\n\r\n"};
  for (int round = 0; round < 40; round++) {
    std::string content;
    size_t size = rng() % 3000;
    for (size_t i = 0; i < size; i++) content += bytes[rng() % sizeof bytes];
    contents.push_back(content);
  }
  for (const std::string& content : contents) {
    WriteFile(drive.Path("in.txt"), content);
    for (const char* mode : {"rb", "rt"}) {
      for (int size : {2, 3, 7, 255}) {
        SCOPED_TRACE(std::string(mode) + " size " + std::to_string(size) + " of " + std::to_string(content.size()));
        DosFile* f = DosOpen("c:\\in.txt", mode);
        ASSERT_NE(f, nullptr);
        std::string joined;
        char buf[256];
        size_t n;
        while ((n = ReadLinePiece(f, buf, size)) != 0) {
          ASSERT_LT(n, static_cast<size_t>(size));
          EXPECT_EQ(buf[n], '\0');
          joined.append(buf, n);
        }
        EXPECT_EQ(joined, mode[1] == 't' ? TextView(content) : content);
        DosClose(f);
      }
    }
  }
}

}  // namespace
