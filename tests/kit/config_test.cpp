// The configuration reader: the seven syntax rules, number conversion, and
// files that are missing, binary, over-long or without a final newline.
#include "kit/config.h"

#include <string>

#include "kit/mem.h"
#include "tests/kit/kit_test_util.h"

namespace {

// The loaded configuration is global, so it is released after each test, before the base class
// takes down the drive.
class ConfigTest : public KitDriveTest {
 protected:
  void TearDown() override {
    ConfigRelease();
    KitDriveTest::TearDown();
  }
  // Host gives the real path of the same file that ConfigLoad opens by its c: name. The result is
  // 0 when loaded and -1 when not.
  int Load(const std::string& content) {
    WriteFile(Host("_dat/tvk.cfg"), content);
    return ConfigLoad("c:\\_dat\\tvk.cfg");
  }
};

struct NumberCase {
  const char* text;
  int accepted;  // 0 or -1
  int value;
};

TEST(ConfigConvertNumber, AutomaticBaseSixteenBitsAndStopCharacters) {
  // A value keeps its low 16 bits, read as signed: 40000 - 65536 = -25536, and 0x7FFFFFFF ends in
  // FFFF, which is -1. A leading 0 selects octal, so "08" stops at the 8 and is refused. Only the
  // end of the text, a blank, a tab or ';' may follow the digits; empty text counts as 0.
  const NumberCase cases[] = {
      {"0", 0, 0},
      {"42", 0, 42},
      {"-42", 0, -42},
      {"+7", 0, 7},
      {"0x4000", 0, 0x4000},
      {"0X1f", 0, 31},
      {"-0x10", 0, -16},
      {"010", 0, 8},
      {"0777", 0, 511},
      {"32767", 0, 32767},
      {"32768", 0, -32768},
      {"40000", 0, -25536},
      {"65535", 0, -1},
      {"0x10000", 0, 0},
      {"0x12345", 0, 0x2345},
      {"99999999999", 0, -1},  // clamped to 0x7FFFFFFF like a 32-bit strtol
      {"-99999999999", 0, 0},  // clamped to 0x80000000
      {"3 ; comment", 0, 3},
      {"3;x", 0, 3},
      {"3\tx", 0, 3},
      {"", 0, 0},
      {" 5", 0, 5},
      {" ", 0, 0},
      {"4x", -1, 0},
      {"x", -1, 0},
      {"-", -1, 0},
      {"08", -1, 0},
      {"0x", -1, 0},
      {"0xg", -1, 0},
      {"1.5", -1, 0},
      {"12abc", -1, 0},
      {"3,4", -1, 0},
  };
  for (const NumberCase& c : cases) {
    // None of the expected values is 12345, so an accepted text that stored nothing would be
    // noticed.
    int value = 12345;
    EXPECT_EQ(ConfigConvertNumber(c.text, &value), c.accepted) << "'" << c.text << "'";
    if (c.accepted == 0) {
      EXPECT_EQ(value, c.value) << "'" << c.text << "'";
    }
  }
}

TEST_F(ConfigTest, LookupRulesOnOneFile) {
  ASSERT_EQ(Load("top=before any section\r\n"
                 "  [TVK]  \r\n"
                 "   spool =  c:\\spool  \r\n"
                 "empty=\r\n"
                 "quoted=' keep blanks '\r\n"
                 "onequote='\r\n"
                 "inner=a'b'\r\n"
                 "pair=''\r\n"
                 "eq=a=b = c\r\n"
                 "this line is a comment\r\n"
                 "Spool=upper case key\r\n"
                 "spool=second occurrence\r\n"
                 "zoom = 3 ; three\r\n"
                 "bad=4x\r\n"
                 "[ Spaced ]\r\n"
                 "k=spaced section\r\n"
                 "[]\r\n"
                 "k=empty section\r\n"
                 "[ALIAS]\r\n"
                 "bob=bob@example.org\r\n"),
            0);
  // Lines before the first section are filed under the file name as it was given to ConfigLoad.
  // Section names keep their inner blanks, so " Spaced " and "Spaced" differ.
  struct StringCase {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: the default
  } cases[] = {
      {"TVK", "spool", "c:\\spool"},       // trimmed, first occurrence wins
      {"TVK", "Spool", "upper case key"},  // keys are case-sensitive
      {"tvk", "spool", nullptr},           // sections too
      {"TVK", "empty", ""},
      {"TVK", "quoted", " keep blanks "},
      {"TVK", "onequote", "'"},  // one quote is not a pair
      {"TVK", "inner", "a'b'"},
      {"TVK", "pair", ""},
      {"TVK", "eq", "a=b = c"},  // the first '=' splits
      {"TVK", "", nullptr},      // comment lines never match
      {"TVK", "this line is a comment", nullptr},
      {"TVK", "top", nullptr},  // before the first section
      {"c:\\_dat\\tvk.cfg", "top", "before any section"},
      {" Spaced ", "k", "spaced section"},  // section name untrimmed
      {"Spaced", "k", nullptr},
      {"", "k", "empty section"},
      {"ALIAS", "bob", "bob@example.org"},
      {"ALIAS", "spool", nullptr},
  };
  for (const StringCase& c : cases) {
    // The default is nullptr so that a missing key can be told from an empty value, which gives
    // "".
    const char* got = ConfigString(c.section, c.key, nullptr);
    if (c.expected) {
      ASSERT_NE(got, nullptr) << c.section << "/" << c.key;
      EXPECT_STREQ(got, c.expected) << c.section << "/" << c.key;
    } else {
      EXPECT_EQ(got, nullptr) << c.section << "/" << c.key << " gave " << got;
    }
  }
  EXPECT_EQ(ConfigNumber("TVK", "zoom", -1), 3);
  // Text that is not a number gives the default, but an empty value is converted to 0 and the
  // default is not used.
  EXPECT_EQ(ConfigNumber("TVK", "bad", -1), -1);
  EXPECT_EQ(ConfigNumber("TVK", "empty", -1), 0);
  EXPECT_EQ(ConfigNumber("TVK", "missing", 77), 77);
  EXPECT_EQ(ConfigNumber("TVK", "spool", 5), 5);
}

TEST_F(ConfigTest, MissingFileGivesDefaultsAndDropsThePreviousFile) {
  ASSERT_EQ(Load("[TVK]\nzoom=2\n"), 0);
  EXPECT_EQ(ConfigNumber("TVK", "zoom", 0), 2);
  // A failed load still discards the old file, so zoom falls back to the caller's default and does
  // not stay at 2.
  EXPECT_EQ(ConfigLoad("c:\\_dat\\none.cfg"), -1);
  EXPECT_EQ(ConfigNumber("TVK", "zoom", 9), 9);
  EXPECT_STREQ(ConfigString("TVK", "zoom", "def"), "def");
  EXPECT_EQ(ConfigLoad("q:\\no\\drive.cfg"), -1);
}

TEST_F(ConfigTest, SecondLoadReplacesTheFirstAndReleaseFreesAll) {
  // Taken before the first load, so the comparison after the release covers the memory of both
  // files.
  size_t before = MemUsedBytes();
  ASSERT_EQ(Load("[TVK]\na=1\n"), 0);
  WriteFile(Host("other.cfg"), "[TVK]\nb=2\n");
  ASSERT_EQ(ConfigLoad("c:\\other.cfg"), 0);
  EXPECT_EQ(ConfigNumber("TVK", "a", -1), -1);
  EXPECT_EQ(ConfigNumber("TVK", "b", -1), 2);
  ConfigRelease();
  EXPECT_EQ(MemUsedBytes(), before);
  // Looking up a key after the release is allowed and gives the default.
  EXPECT_EQ(ConfigNumber("TVK", "b", -1), -1);
}

TEST_F(ConfigTest, LineEndsBinaryBytesAndNoFinalNewline) {
  std::string text = "[TVK]\nlf=1\r\ncrlf=2\r\n";
  text += "bin=\x01\xff\x80value\n";
  // The explicit length of 10 carries the text past its NUL; without it the string would end at
  // "ab" and lose its newline, joining the next line to it.
  text += std::string("nul=ab\0cd\n", 10);
  // Tabs around the key and the value are trimmed, but the one inside the key is kept and must be
  // part of the lookup.
  text += "k\tey\t=\tv\t\n";
  text += "last=end";  // no final newline
  ASSERT_EQ(Load(text), 0);
  EXPECT_EQ(ConfigNumber("TVK", "lf", 0), 1);
  EXPECT_EQ(ConfigNumber("TVK", "crlf", 0), 2);
  EXPECT_STREQ(ConfigString("TVK", "bin", ""), "\x01\xff\x80value");
  EXPECT_STREQ(ConfigString("TVK", "nul", ""), "ab");  // a NUL ends the line's text
  EXPECT_STREQ(ConfigString("TVK", "k\tey", ""), "v");
  EXPECT_STREQ(ConfigString("TVK", "last", ""), "end");
}

TEST_F(ConfigTest, OverLongLinesKeepTheirFirst255Characters) {
  // 2 + 253 = 255 characters, the longest line kept whole. In the next one the same count leaves
  // 253 of the 400 letters. The rest is dropped and not read as a further line.
  std::string exact = "a=" + std::string(253, 'x');         // 255 characters
  std::string longer = "b=" + std::string(400, 'y') + "z";  // cut after 255
  std::string tail = "c=" + std::string(300, ' ') + "=d";   // the '=' beyond 255 is lost
  ASSERT_EQ(Load("[TVK]\r\n" + exact + "\r\n" + longer + "\r\n" + tail + "\r\nnext=1\r\n"), 0);
  EXPECT_EQ(std::string(ConfigString("TVK", "a", "")), std::string(253, 'x'));
  EXPECT_EQ(std::string(ConfigString("TVK", "b", "")), std::string(253, 'y'));
  // Only "c=" and blanks remain, which trim to an empty value. The default "?" would show if the
  // key had been lost.
  EXPECT_STREQ(ConfigString("TVK", "c", "?"), "");
  EXPECT_EQ(ConfigNumber("TVK", "next", 0), 1);  // the line after is intact
}

TEST_F(ConfigTest, ReadFailureGivesDefaults) {
  // Set before loading, so that the first read of the file fails. The result is the same as for a
  // missing file: -1 and no keys.
  SetFault("TVK_FAIL", "read:1");
  EXPECT_EQ(Load("[TVK]\nzoom=2\n"), -1);
  EXPECT_EQ(ConfigNumber("TVK", "zoom", 7), 7);
}

}  // namespace
