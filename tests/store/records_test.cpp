// Group index and article index records: exact bytes written, round trips
// through text and binary streams, and every malformed form the readers refuse.
#include "store/records.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "kit/fault.h"
#include "kit/mem.h"
#include "tests/support/e2e.h"

namespace {

// The readers and writers work on DosFile streams, so each test gets a temporary directory as its
// c: drive. OpenWith feeds a reader chosen bytes, and Written captures what a writer leaves;
// chaining the two gives a round trip.
class RecordsTest : public ::testing::Test {
 protected:
  TempDrive drive;
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }

  // Opens c:\<name> holding content.
  DosFile* OpenWith(const std::string& content, const char* mode = "rb", const char* name = "in.txt") {
    WriteFile(drive.Path(name), content);
    DosFile* f = DosOpen((std::string("c:\\") + name).c_str(), mode);
    // ASSERT_NE cannot be used in a function that returns a value, so a failed open is only
    // recorded here and the null pointer still goes back to the test.
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Runs write on a fresh "wb" stream and returns the bytes it left.
  template <typename Write>
  std::string Written(Write write) {
    DosFile* f = DosOpen("c:\\out.txt", "wb");
    EXPECT_NE(f, nullptr);
    write(f);
    // Closing comes before reading the file back, so that buffered bytes are written out, and its
    // result is checked because a write error may only show up then.
    EXPECT_EQ(DosClose(f), 0);
    return ReadFile(drive.Path("out.txt"));
  }
};

int FailingHandler(size_t) { return 0; }

TEST_F(RecordsTest, WritersProduceExactLines) {
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteGroupCount(f, 3), 0); }), "00003\r\n");
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteGroupCount(f, 0), 0); }), "00000\r\n");
  // The type 0x12 is 18 but is written as 002: its higher bit is dropped and only the 2 remains.
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteGroupLine(f, 3, 0x12, "My Mail", "incoming"), 0); }),
            "00003 002 incoming My Mail\r\n");
  // Without a file base its field goes together with its blank, so the name follows the type
  // directly.
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteGroupLine(f, 12, 1, "Private", nullptr), 0); }),
            "00012 001 Private\r\n");
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteArticleRecord(f, "Plans", "Ann", 5, 2, 0), 0); }),
            "Plans\r\nAnn\r\n5 2 0\r\n");
  // Positions beyond 32 bits print as plain decimals.
  EXPECT_EQ(Written([](DosFile* f) { WriteArticleRecord(f, "", "", 3000000000LL, 0, 5000000000LL); }),
            "\r\n\r\n3000000000 0 5000000000\r\n");
}

TEST_F(RecordsTest, WritersRefuseWhatTheFixedWidthsCannotHold) {
  // All the refused calls share one stream, so the empty result shows that none of them wrote part
  // of a line before giving up. A base with a blank in it could not be read back, since the reader
  // ends the base at the first blank.
  EXPECT_EQ(Written([](DosFile* f) {
              EXPECT_EQ(WriteGroupCount(f, MAX_GROUP_COUNT + 1), -1);
              EXPECT_EQ(WriteGroupCount(f, -1), -1);
              EXPECT_EQ(WriteGroupLine(f, MAX_GROUP_COUNT + 1, 2, "g", "incoming"), -1);
              EXPECT_EQ(WriteGroupLine(f, 0, 2, "g", "incoming"), -1);
              EXPECT_EQ(WriteGroupLine(f, 1, 2, "g", "two words"), -1);
              EXPECT_EQ(WriteGroupLine(f, 1, 2, "g", ""), -1);
            }),
            "");
  // The limit itself is still accepted; 99999 is the largest number that five digits hold.
  EXPECT_EQ(Written([](DosFile* f) { EXPECT_EQ(WriteGroupCount(f, MAX_GROUP_COUNT), 0); }), "99999\r\n");
}

// Texts that would break the line structure are cut, so what is written reads back.
TEST_F(RecordsTest, WritersCutTextsToReadableLines) {
  std::string longName(300, 'n');
  std::string longSubject(200, 's');
  std::string bytes = Written([&](DosFile* f) {
    WriteGroupLine(f, 1, 2, longName.c_str(), "incoming");
    WriteArticleRecord(f, longSubject.c_str(), "Ann\r\nsneaky", 7, 0, 9);
    WriteArticleRecord(f, "next", "Bob", 1, 0, 0);
  });
  DosFile* f = OpenWith(bytes, "rt");
  long count;
  int type;
  char *name, *base;
  ASSERT_EQ(ReadGroupLine(f, 1, &count, &type, &name, &base), 0);
  // The 11 covers what surrounds the two texts: five digits, a blank, three digits, a blank, and
  // the blank between base and name. With the 8 letters of incoming, 140 letters of the name are
  // left, and 8 + 140 + 11 is 159, the longest line the reader takes.
  EXPECT_EQ(strlen(name) + strlen(base) + 11, 159u);
  char *subject, *author;
  int64_t length, offset;
  int flags;
  ASSERT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), 0);
  EXPECT_EQ(std::string(subject), std::string(127, 's'));
  // The author ends at the first CR. Written in full, its second line would be read as the
  // position line and every later record would be shifted.
  EXPECT_STREQ(author, "Ann");
  EXPECT_EQ(length, 7);
  MemFree(subject);
  MemFree(author);
  // Reading the following record intact proves that the cut one took exactly three lines.
  ASSERT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), 0);
  EXPECT_STREQ(subject, "next");
  MemFree(subject);
  MemFree(author);
  DosClose(f);
}

// A whole index written by the writers reads back the same through a text
// stream (CR LF arrives as LF) and a binary one (CR LF arrives whole).
TEST_F(RecordsTest, IndexRoundTripsInBothStreamModes) {
  std::string groups = Written([](DosFile* f) {
    WriteGroupCount(f, 2);
    WriteGroupLine(f, 1, 2, "My Mail", "incoming");
    WriteGroupLine(f, 99999, 1, "comp.lang.c", "incoming");
  });
  std::string articles = Written([](DosFile* f) { WriteArticleRecord(f, "Re: Plans", "Ann  Smith", 1, 255, 0); });
  for (const char* mode : {"rt", "rb"}) {
    SCOPED_TRACE(mode);
    DosFile* f = OpenWith(groups, mode);
    long count = 0;
    int type = 0;
    char *name = nullptr, *base = nullptr;
    // Mode 0 reads the count line, which stands first in the file, so this call has to come before
    // those for the group lines.
    ASSERT_EQ(ReadGroupLine(f, 0, &count, &type, &name, &base), 0);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(ReadGroupLine(f, 2, &count, &type, &name, &base), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(type, 2);
    EXPECT_STREQ(name, "My Mail");
    EXPECT_STREQ(base, "incoming");
    // The texts from mode 2 belong to the caller and are freed here. Those from mode 1 are not
    // freed in these tests.
    MemFree(name);
    MemFree(base);
    ASSERT_EQ(ReadGroupLine(f, 1, &count, &type, &name, &base), 0);
    EXPECT_EQ(count, 99999);
    EXPECT_EQ(type, 1);
    EXPECT_STREQ(name, "comp.lang.c");
    // The end of the file gives -2, the same result as a malformed line, so a caller cannot tell
    // the two apart by the result alone.
    EXPECT_EQ(ReadGroupLine(f, 1, &count, &type, &name, &base), -2);
    DosClose(f);

    f = OpenWith(articles, mode);
    char *subject, *author;
    int64_t length, offset;
    int flags;
    ASSERT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), 0);
    EXPECT_STREQ(subject, "Re: Plans");
    EXPECT_STREQ(author, "Ann  Smith");
    EXPECT_EQ(length, 1);
    EXPECT_EQ(flags, 255);
    EXPECT_EQ(offset, 0);
    MemFree(subject);
    MemFree(author);
    EXPECT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), -2);
    EXPECT_EQ(subject, nullptr);
    DosClose(f);
  }
}

// The expected values count only when the result is 0, and in mode 0 only the count is compared.
struct GroupLineCase {
  const char* text;
  int mode;
  int result;
  long count;
  int type;
  const char* fileBase;  // nullptr: none
  const char* groupName;
};

TEST_F(RecordsTest, ReadGroupLineCases) {
  // The prefix is 19 characters long, so 140 letters bring the line to exactly 159, and one more
  // makes the shortest line refused for its length. Both strings have to outlive the table, which
  // keeps pointers into them; adding 19 to the first gives the expected name.
  const std::string max159 = "00001 002 incoming " + std::string(159 - 19, 'g');
  const std::string over159 = max159 + "g";
  const GroupLineCase cases[] = {
      {"00003 002 incoming My Mail\r\n", 1, 0, 3, 2, "incoming", "My Mail"},
      {"00003 002 Private\r\n", 1, 0, 3, 2, nullptr, "Private"},
      {"00003 002 Private", 1, 0, 3, 2, nullptr, "Private"},    // last line without line end
      {"00001 258 base name\r\n", 1, 0, 1, 2, "base", "name"},  // type kept in 8 bits
      {"00003 002 incoming My Mail\n", 2, 0, 3, 2, "incoming", "My Mail"},
      {max159.c_str(), 1, 0, 1, 2, "incoming", max159.c_str() + 19},
      {"00005\r\n", 0, 0, 5, 0, nullptr, nullptr},
      {"00000\r\n", 0, -2, 0, 0, nullptr, nullptr},
      {"00000 002 incoming x\r\n", 1, -2, 0, 0, nullptr, nullptr},
      {"-0001 002 incoming x\r\n", 1, -2, 0, 0, nullptr, nullptr},
      {"abcde 002 incoming x\r\n", 1, -2, 0, 0, nullptr, nullptr},
      {"00003 002\r\n", 1, -2, 0, 0, nullptr, nullptr},  // shorter than 11 characters
      {"00003 002 \r\n", 1, -2, 0, 0, nullptr, nullptr},
      {"", 0, -2, 0, 0, nullptr, nullptr},
      {over159.c_str(), 1, -2, 0, 0, nullptr, nullptr},
  };
  int index = 0;
  for (const GroupLineCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    DosFile* f = OpenWith(c.text);
    long count = 0;
    int type = 0;
    char *name = nullptr, *base = nullptr;
    int result = ReadGroupLine(f, c.mode, &count, &type, &name, &base);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(count, c.count);
      if (c.mode != 0) {
        EXPECT_EQ(type, c.type);
        EXPECT_STREQ(base, c.fileBase);
        EXPECT_STREQ(name, c.groupName);
      }
      if (c.mode == 2) {
        MemFree(name);
        MemFree(base);
      }
    }
    DosClose(f);
  }
}

// An over-long line is consumed whole: the line after it reads normally.
TEST_F(RecordsTest, OverLongLinesDoNotShiftFollowingRecords) {
  // The line is far longer than the 159 characters accepted. If its tail were left in the stream,
  // the next call would read that tail instead of the second group.
  std::string longLine = "00001 002 incoming " + std::string(400, 'x') + "\r\n";
  DosFile* f = OpenWith(longLine + "00002 001 incoming next\r\n");
  long count;
  int type;
  char *name, *base;
  EXPECT_EQ(ReadGroupLine(f, 1, &count, &type, &name, &base), -2);
  ASSERT_EQ(ReadGroupLine(f, 1, &count, &type, &name, &base), 0);
  EXPECT_STREQ(name, "next");
  DosClose(f);

  f = OpenWith(std::string(300, 's') + "\r\nAnn\r\n5 0 0\r\nnext\r\nBob\r\n6 0 5\r\n");
  char *subject, *author;
  int64_t length, offset;
  int flags;
  // The refused record is consumed with all three of its lines, not just the long subject, so the
  // next call starts at the subject next.
  EXPECT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), -2);
  ASSERT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), 0);
  EXPECT_STREQ(subject, "next");
  EXPECT_EQ(offset, 5);
  MemFree(subject);
  MemFree(author);
  DosClose(f);
}

struct RecordCase {
  const char* text;
  int result;
  int64_t length;
  int flags;
  int64_t offset;
};

TEST_F(RecordsTest, ReadArticleRecordCases) {
  // The reader accepts subjects of up to 161 characters, more than the 127 the writer leaves, and
  // these two strings stand on either side of that limit.
  const std::string subject161 = std::string(161, 's') + "\r\nA\r\n1 0 0\r\n";
  const std::string subject162 = std::string(162, 's') + "\r\nA\r\n1 0 0\r\n";
  // The accepted rows show what is tolerated: bare LF, a missing last line end and two blanks
  // before the offset. The length must be at least 1 and the offset at least 0. The 20-digit
  // offset exceeds 9223372036854775807 and is refused rather than wrapped.
  const RecordCase cases[] = {
      {"S\r\nA\r\n5 2 0\r\n", 0, 5, 2, 0},  // killed article at offset 0
      {"S\nA\n123 0 4567\n", 0, 123, 0, 4567},
      {"S\r\nA\r\n5 2 0", 0, 5, 2, 0},  // last line without line end
      {"S\r\nA\r\n5 2 3000000000\r\n", 0, 5, 2, 3000000000LL},
      {"S\r\nA\r\n5 2  7\r\n", 0, 5, 2, 7},
      {"S\r\nA\r\n5 2 junk\r\n", -2, 0, 0, 0},  // offset not a number
      {subject161.c_str(), 0, 1, 0, 0},
      {"S\r\nA\r\n0 0 100\r\n", -2, 0, 0, 0},  // length 0
      {"S\r\nA\r\n-5 0 0\r\n", -2, 0, 0, 0},
      {"S\r\nA\r\n5 0 -1\r\n", -2, 0, 0, 0},
      {"S\r\nA\r\n5 2\r\n", -2, 0, 0, 0},  // no offset
      {"S\r\nA\r\n5 2 \r\n", -2, 0, 0, 0},
      {"S\r\nA\r\n5x2 0\r\n", -2, 0, 0, 0},  // no space after the length
      {"S\r\nA\r\n5 a 0\r\n", -2, 0, 0, 0},  // flags not a number
      {"S\r\nA\r\n\r\n", -2, 0, 0, 0},
      {"S\r\nA\r\n", -2, 0, 0, 0},  // ends after the author
      {"S\r\n", -2, 0, 0, 0},       // ends after the subject
      {"", -2, 0, 0, 0},
      {subject162.c_str(), -2, 0, 0, 0},
      {"S\r\nA\r\n5 0 99999999999999999999\r\n", -2, 0, 0, 0},
  };
  int index = 0;
  for (const RecordCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(index++));
    DosFile* f = OpenWith(c.text);
    // The pointers start out non-null, so finding null after a refused record proves that the
    // reader itself cleared them.
    char* subject = reinterpret_cast<char*>(1);
    char* author = reinterpret_cast<char*>(1);
    int64_t length = 0, offset = 0;
    int flags = 0;
    int result = ReadArticleRecord(f, &subject, &author, &length, &flags, &offset);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(flags, c.flags);
      EXPECT_EQ(offset, c.offset);
      MemFree(subject);
      MemFree(author);
    } else {
      EXPECT_EQ(subject, nullptr);
      EXPECT_EQ(author, nullptr);
    }
    DosClose(f);
  }
}

// Out of memory gives -1 and leaves nothing allocated (the leak checker of
// the sanitizer build watches the second half).
TEST_F(RecordsTest, ReadersReportOutOfMemoryWithoutLeaks) {
  MemFailHandler previous = SetMemFailHandler(FailingHandler);
  // A record needs two texts. When the second allocation fails, the first text already exists and
  // has to be released by the reader, because the caller gets only null pointers back.
  for (const char* fail : {"alloc:1", "alloc:2"}) {
    SCOPED_TRACE(fail);
    setenv("TVK_FAIL", fail, 1);
    FaultReset();
    DosFile* f = OpenWith("S\r\nA\r\n5 0 0\r\n");
    char *subject, *author;
    int64_t length, offset;
    int flags;
    EXPECT_EQ(ReadArticleRecord(f, &subject, &author, &length, &flags, &offset), -1);
    EXPECT_EQ(subject, nullptr);
    EXPECT_EQ(author, nullptr);
    DosClose(f);

    // The allocation count starts again, so the group reader meets the same failure as the article
    // reader did.
    FaultReset();
    f = OpenWith("00003 002 incoming My Mail\r\n");
    long count;
    int type;
    char *name, *base;
    EXPECT_EQ(ReadGroupLine(f, 2, &count, &type, &name, &base), -1);
    EXPECT_EQ(name, nullptr);
    EXPECT_EQ(base, nullptr);
    DosClose(f);
  }
  // The environment and the handler belong to the whole process; left as they are, they would make
  // allocations fail in later tests too.
  unsetenv("TVK_FAIL");
  FaultReset();
  SetMemFailHandler(previous);
}

// Corrupt index files of random bytes: the readers always come to an end and
// every record they accept obeys the format's rules.
TEST_F(RecordsTest, ReadersSurviveGarbage) {
  // The fixed seed yields the same bytes in every run, so a failure can be repeated.
  std::mt19937 rng(11);
  // The literal is split because a and b are hex digits and would otherwise be taken into the \xff
  // escape. The terminating NUL is counted by sizeof and so is drawn as well.
  const char letters[] =
      "0123456789 -\r\n\x01\xff"
      "ab";
  // Odd rounds draw from the letters above, where digits, blanks and line ends are frequent enough
  // to form records now and then. Even rounds use all 256 byte values.
  for (int round = 0; round < 40; round++) {
    std::string content;
    for (int i = 0; i < 3000; i++)
      content += round % 2 ? letters[rng() % (sizeof letters)] : static_cast<char>(rng() % 256);
    DosFile* f = OpenWith(content);
    char *subject, *author;
    int64_t length, offset;
    int flags;
    int records = 0;
    // The loop stops at the first refused record. An accepted one takes at least seven bytes, two
    // line ends and a line such as 1 0 0, so 3000 bytes hold fewer than 500; the limit of 10000
    // only catches a reader that does not advance.
    while (ReadArticleRecord(f, &subject, &author, &length, &flags, &offset) == 0 && records++ < 10000) {
      EXPECT_GE(length, 1);
      EXPECT_GE(offset, 0);
      EXPECT_LE(strlen(subject), 161u);
      MemFree(subject);
      MemFree(author);
    }
    // The group reader gets the same bytes from the start, whatever position the article reader
    // stopped at.
    DosRewind(f);
    long count;
    int type;
    char *name, *base;
    for (int lines = 0; ReadGroupLine(f, 2, &count, &type, &name, &base) == 0 && lines < 10000; lines++) {
      EXPECT_GE(count, 1);
      // The base ends at the first blank after it, so it cannot contain one; it is null when the
      // line has only a name.
      EXPECT_TRUE(base == nullptr || strchr(base, ' ') == nullptr);
      MemFree(name);
      MemFree(base);
    }
    DosClose(f);
  }
}

TEST(RecordConstants, VersionAndSeparator) {
  EXPECT_STREQ(kVersion, "4.3b2");
  // The string is built with an explicit length, so the comparison covers exactly the six
  // separator bytes and does not rely on a terminator.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(kSeparator), SEPARATOR_LENGTH), "\x01\x01\x01\x01\r\n");
}

}  // namespace
