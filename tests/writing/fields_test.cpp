// The compose fields: header values copied from a source article (folding,
// line ends, limits, the end of the header) and recipient aliases.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/mem.h"
#include "reader/writing/fields.h"
#include "tests/support/e2e.h"

namespace {

// One GetHeader call and its outcome. name carries the colon and the blank after it, as the calls
// pass it. found 1 with a null value means the header was there but held only blanks, so the field
// ends up null; found 0 means the field must keep what it had.
struct HeaderCase {
  const char* text;
  const char* name;
  size_t maximum;
  int found;
  const char* value;  // nullptr: the field stays empty
};

TEST(GetHeader, ValuesFoldingLineEndsAndLimits) {
  const HeaderCase cases[] = {
      {"From: ann\r\nTo: bob@x\r\n\r\nTo: body@x\r\n", "To: ", 512, 1, "bob@x"},
      {"message-id: <a@x>\r\n\r\n", "Message-ID: ", 128, 1, "<a@x>"},
      {"From: ann\r\n\r\nReply-To: body@x\r\n", "Reply-To: ", 512, 0, nullptr},
      {"References: <a@x>\r\n\t <b@x>\r\n\r\n", "References: ", 512, 1, "<a@x><b@x>"},
      {"Subject: \r\n   \r\n\r\nBody\r\n", "Subject: ", 128, 1, nullptr},
      {"Subject: Hi\rBcc: evil@x\r\n\r\n", "Subject: ", 128, 1, "Hi"},
      {"Subject: Hi\nBcc: evil@x\n\n", "Subject: ", 128, 1, "Hi"},
      {"Subject: Hi\r\nBcc: evil@x\r\n\r\n", "Subject: ", 128, 1, "Hi"},
      {"Subject: abcdefgh\r\n\r\n", "Subject: ", 5, 1, "abcde"},
      {"To: no header end", "To: ", 512, 1, "no header end"},
      {"X: 1\nTo: lf@x\n\nbody", "To: ", 512, 1, "lf@x"},
      {"Reply-To: r@x\r\nTo: t@x\r\n\r\n", "To: ", 512, 1, "t@x"},
      {"\r\nTo: after@x\r\n", "To: ", 512, 0, nullptr},
      {"", "To: ", 512, 0, nullptr},
  };
  for (const HeaderCase& c : cases) {
    // Starting from "old" separates the two ways of having no value: a header that is missing
    // leaves "old", an empty one replaces it with null. The field has to come from MemStrDup
    // because GetHeader may replace the string behind the pointer.
    char* field = MemStrDup("old");
    int found = GetHeader(c.text, c.name, &field, c.maximum);
    EXPECT_EQ(found, c.found) << c.text;
    if (!found)
      EXPECT_STREQ(field, "old") << c.text;
    else if (c.value)
      EXPECT_STREQ(field, c.value) << c.text;
    else
      EXPECT_EQ(field, nullptr) << c.text;
    MemFree(field);
  }
}

TEST(GetHeader, LongFoldedHeaderIsCutAtItsMaximum) {
  std::string text = "References: ";
  // Unfolding drops the CR LF and the blank that starts each continuation line. The joined ids
  // come to 10 * 17 + 90 * 18 + 100 * 19 + 8 = 3698 characters, so the exact length check below
  // can hold only while REFERENCES_MAXIMUM is no larger than that.
  for (int i = 0; i < 200; i++) text += "<id" + std::to_string(i) + "@example.org>\r\n ";
  text += "<last@x>\r\n\r\n";
  char* field = nullptr;
  ASSERT_EQ(GetHeader(text.c_str(), "References: ", &field, REFERENCES_MAXIMUM), 1);
  EXPECT_EQ(strlen(field), size_t{REFERENCES_MAXIMUM});
  EXPECT_EQ(std::string(field).find_first_of("\r\n "), std::string::npos);
  MemFree(field);
}

// One field goes through all three calls, so each must replace the value before it. Unlike
// GetHeader, which ends the value at a line end, SetField removes line ends and keeps the text
// after them.
TEST(SetField, DropsLineEndsAndEmptiesToNone) {
  char* field = nullptr;
  SetField(&field, "a\r\nBcc: b\n", 512);
  EXPECT_STREQ(field, "aBcc: b");
  SetField(&field, "\r\n", 512);
  EXPECT_EQ(field, nullptr);
  SetField(&field, "abcdef", 3);
  EXPECT_STREQ(field, "abc");
  MemFree(field);
}

struct Aliases : ::testing::Test {
  TempDrive drive;
  void SetUp() override {
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    // The key ann stands in two sections, so a lookup that ignored [ALIAS] would return "not an
    // alias".
    drive.WriteConfig(
        "[TVK]\r\nann=not an alias\r\n[ALIAS]\r\nann=Ann <ann@example.org>\r\n"
        "team=bob@example.org,cy@example.org\r\nlong=" +
        std::string(200, 'x') + "\r\n");
  }
  std::string Expand(const char* text) {
    char* field = text ? MemStrDup(text) : nullptr;
    ExpandAliases(&field, "c:\\_dat\\tvk.cfg");
    std::string result = field ? field : "<none>";
    MemFree(field);
    return result;
  }
};

TEST_F(Aliases, ElementsTrimmedReplacedAndJoined) {
  EXPECT_EQ(Expand(" ann , bob "), "Ann <ann@example.org>,bob");
  EXPECT_EQ(Expand("team"), "bob@example.org,cy@example.org");
  EXPECT_EQ(Expand("dan@x"), "dan@x");
  EXPECT_EQ(Expand("ann,,dan"), "Ann <ann@example.org>,,dan");
  EXPECT_EQ(Expand(nullptr), "<none>");
  // Three values of 200 and two commas would make 602 characters. The result stops at 512: 200 + 1
  // + 200 + 1 + 110.
  std::string full = Expand("long,long,long");
  EXPECT_EQ(full, std::string(200, 'x') + "," + std::string(200, 'x') + "," + std::string(110, 'x'));
}

}  // namespace
