// Article records read into a text pool: the same results as the allocating
// reader, texts cut at a NUL byte, overflow into allocated copies, and a
// failed record giving its room back without leaving an allocation behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/fault.h"
#include "kit/mem.h"
#include "store/records.h"
#include "tests/support/e2e.h"

namespace {

class RecordPoolTest : public ::testing::Test {
 protected:
  TempDrive drive;
  char block[64];
  TextPool pool = {block, sizeof block, 0};
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }
  DosFile* OpenWith(const std::string& content, const char* mode = "rb") {
    WriteFile(drive.Path("in.tva"), content);
    DosFile* f = DosOpen("c:\\in.tva", mode);
    EXPECT_NE(f, nullptr);
    return f;
  }
};

struct Record {
  int result;
  std::string subject, author;
  int64_t length = 0, offset = 0;
  int flags = 0;
  bool pooled = false;  // both texts in the pool
};

// Reads every record of content, with the pool or without.
std::vector<Record> ReadAll(DosFile* f, TextPool* pool) {
  std::vector<Record> records;
  for (;;) {
    Record r;
    char *subject, *author;
    r.result = pool ? ReadArticleRecordInPool(f, pool, &subject, &author, &r.length, &r.flags, &r.offset)
                    : ReadArticleRecord(f, &subject, &author, &r.length, &r.flags, &r.offset);
    if (r.result == 0) {
      r.subject = subject;
      r.author = author;
      r.pooled = InTextPool(pool, subject) && InTextPool(pool, author);
      if (!InTextPool(pool, subject)) MemFree(subject);
      if (!InTextPool(pool, author)) MemFree(author);
    } else {
      EXPECT_EQ(subject, nullptr);
      EXPECT_EQ(author, nullptr);
    }
    records.push_back(r);
    if (r.result != 0 && DosEof(f)) break;
    if (records.size() > 100) break;
  }
  return records;
}

bool Same(const Record& a, const Record& b) {
  return a.result == b.result && a.subject == b.subject && a.author == b.author && a.length == b.length &&
         a.flags == b.flags && a.offset == b.offset;
}

// A bad record in the middle, a NUL byte in a subject, an over-long subject and
// a last line without its line end: pool and allocating reader agree.
TEST_F(RecordPoolTest, PoolAndAllocatingReaderAgree) {
  std::string content = std::string("Plans\r\nAnn\r\n5 2 0\r\n") + "Bad\r\nBob\r\n0 0 1\r\n" +
                        std::string("Nul\0tail\nCy\n7 1 9\n", 19) + std::string(200, 's') + "\r\nDi\r\n1 0 0\r\n" +
                        "Last\r\nEd\r\n3 0 4";
  for (const char* mode : {"rb", "rt"}) {
    SCOPED_TRACE(mode);
    char big[4096];
    TextPool roomy = {big, sizeof big, 0};
    DosFile* f = OpenWith(content, mode);
    std::vector<Record> pooled = ReadAll(f, &roomy);
    DosClose(f);
    f = OpenWith(content, mode);
    std::vector<Record> allocated = ReadAll(f, nullptr);
    DosClose(f);
    ASSERT_EQ(pooled.size(), allocated.size());
    for (size_t i = 0; i < pooled.size(); i++) EXPECT_TRUE(Same(pooled[i], allocated[i])) << "record " << i;
    ASSERT_GE(pooled.size(), 5u);
    EXPECT_EQ(pooled[0].subject, "Plans");
    EXPECT_TRUE(pooled[0].pooled);
    EXPECT_EQ(pooled[1].result, -2);
    EXPECT_EQ(pooled[2].subject, "Nul");
    EXPECT_EQ(pooled[2].offset, 9);
    EXPECT_EQ(pooled[3].result, -2);
    EXPECT_EQ(pooled[4].subject, "Last");
    EXPECT_EQ(pooled[4].offset, 4);
    // Only the texts of accepted records take room: "Plans", "Ann", "Nul", "Cy", "Last", "Ed".
    EXPECT_EQ(roomy.used, size_t{6 + 4 + 4 + 3 + 5 + 3});
  }
}

// Texts that no longer fit are allocated; the pool is never overrun.
TEST_F(RecordPoolTest, FullPoolFallsBackToAllocation) {
  std::string subject(40, 'a');
  std::string content = subject + "\r\nAnn\r\n1 0 0\r\n" + subject + "\r\nBob\r\n1 0 2\r\n";
  DosFile* f = OpenWith(content);
  std::vector<Record> records = ReadAll(f, &pool);
  DosClose(f);
  ASSERT_GE(records.size(), 2u);
  EXPECT_TRUE(records[0].pooled);
  EXPECT_FALSE(records[1].pooled);
  EXPECT_EQ(records[1].subject, subject);
  EXPECT_EQ(records[1].author, "Bob");
  EXPECT_LE(pool.used, pool.size);
}

// Third lines around the plain-number shortcut: digit counts at its edge,
// text after the offset, and shapes only the general rules accept.
TEST_F(RecordPoolTest, PositionLinesAtTheEdgesOfThePlainForm) {
  struct Case {
    const char* line;
    int result;
    int64_t length, offset;
    int flags;
  } cases[] = {
      {"1 0 999999999999999999", 0, 1, 999999999999999999LL, 0},    // 18 digits
      {"1 0 1000000000000000000", 0, 1, 1000000000000000000LL, 0},  // 19 digits
      {"1 0 9223372036854775807", 0, 1, INT64_MAX, 0},
      {"1 0 9223372036854775808", -2, 0, 0, 0},
      {"999999999999999999 0 1", 0, 999999999999999999LL, 1, 0},
      {"5 2 7junk", 0, 5, 7, 2},
      {"5 -2 7", 0, 5, 7, 254},
      {"5 2x 7", 0, 5, 7, 2},
      {" 5 2 7", 0, 5, 7, 2},
      {"5 2 +7", 0, 5, 7, 2},
      {"5 2 -7", -2, 0, 0, 0},
      {"5 0\r 7", 0, 5, 7, 0},
      {"0 2 7", -2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    DosFile* f = OpenWith(std::string("S\r\nA\r\n") + c.line + "\r\n");
    char *subject, *author;
    int64_t length = 0, offset = 0;
    int flags = 0;
    int result = ReadArticleRecordInPool(f, &pool, &subject, &author, &length, &flags, &offset);
    EXPECT_EQ(result, c.result);
    if (result == 0) {
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(offset, c.offset);
      EXPECT_EQ(flags, c.flags);
    }
    pool.used = 0;
    DosClose(f);
  }
}

// Records taken in place from an index read whole: the same records as the
// stream reader gives, up to the same first refused one, for binary and text
// streams. The block gets one byte more than the file, as the store gives it.
TEST_F(RecordPoolTest, RecordsTakenInPlaceMatchTheStreamReader) {
  const std::string cases[] = {
      "Plans\r\nAnn\r\n5 2 0\r\nLast\r\nEd\r\n3 0 4",  // last line without line end
      "Plans\r\nAnn\r\n5 2 0\r\nLast\r\nEd\r\n3 0 4\r",
      std::string("Nul\0tail\nCy\0\n7 1 9\n", 20),
      std::string(161, 's') + "\r\nA\r\n1 0 0\r\n" + std::string(162, 's') + "\r\nA\r\n1 0 0\r\n",
      "S\r\r\nA\r\n1 0 0\r\n",  // CR CR LF: a text stream drops one CR more
      "S\rX\nA\r\n1 0 0\n",
      "S\r\nA\r\n5 2 7junk\r\nT\r\nB\r\n5 2 junk\r\nU\r\nC\r\n1 0 0\r\n",
      "S\r\nA\r\n1 0 0\r\nT\r\nB\r\n",
      "S\r\nA\r\n1 0 0\r\n\r\n\r\n",
      "\r\n\r\n1 0 0\r\n",
      "",
      "S\r\n" + std::string(300, 'a'),
  };
  for (const std::string& content : cases) {
    for (const char* mode : {"rb", "rt"}) {
      SCOPED_TRACE(std::string(mode) + " " + content.substr(0, 30));
      DosFile* f = OpenWith(content, mode);
      std::vector<Record> expected = ReadAll(f, nullptr);
      DosClose(f);
      size_t accepted = 0;
      while (accepted < expected.size() && expected[accepted].result == 0) accepted++;
      expected.resize(accepted);

      f = OpenWith(content, mode);
      std::vector<char> bytes(content.size() + 1, 'x');
      IndexBlock whole = {bytes.data(), bytes.data() + DosRead(bytes.data(), content.size(), f)};
      DosClose(f);
      std::vector<Record> taken;
      Record r;
      char *subject, *author;
      while ((r.result = TakeArticleRecord(&whole, &subject, &author, &r.length, &r.flags, &r.offset)) == 0) {
        ASSERT_TRUE(subject >= bytes.data() && author < bytes.data() + bytes.size());
        r.subject = subject;
        r.author = author;
        taken.push_back(r);
      }
      EXPECT_EQ(subject, nullptr);
      EXPECT_EQ(author, nullptr);
      ASSERT_EQ(taken.size(), expected.size());
      for (size_t i = 0; i < taken.size(); i++) EXPECT_TRUE(Same(taken[i], expected[i])) << "record " << i;
    }
  }
}

int Refuse(size_t) { return 0; }

// Out of memory for a text that overflows the pool: -1, the subject's room
// given back, nothing allocated left behind (the sanitizer build checks).
TEST_F(RecordPoolTest, FailedRecordGivesItsRoomBack) {
  MemFailHandler previous = SetMemFailHandler(Refuse);
  setenv("TVK_FAIL", "alloc:1", 1);
  FaultReset();
  std::string content = "Subject\r\n" + std::string(60, 'b') + "\r\n1 0 0\r\n";
  DosFile* f = OpenWith(content);
  char *subject, *author;
  int64_t length, offset;
  int flags;
  EXPECT_EQ(ReadArticleRecordInPool(f, &pool, &subject, &author, &length, &flags, &offset), -1);
  EXPECT_EQ(subject, nullptr);
  EXPECT_EQ(author, nullptr);
  EXPECT_EQ(pool.used, 0u);
  DosClose(f);
  unsetenv("TVK_FAIL");
  FaultReset();
  SetMemFailHandler(previous);
  EXPECT_FALSE(InTextPool(&pool, nullptr));
  EXPECT_FALSE(InTextPool(nullptr, block));
}

}  // namespace
