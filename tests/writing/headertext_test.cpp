// Header texts of outgoing messages: which words become encoded words,
// which names are quoted, how recipient lists are split, alias values with
// a comma in the name.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "reader/writing/headertext.h"
#include "tests/support/e2e.h"

namespace {

struct HeaderTextTest : ::testing::Test {
  TempDrive drive;
  void SetUp() override { setenv("TVK_DRIVE_C", drive.root.c_str(), 1); }

  // Runs fn on a fresh c:\out, which TVK_DRIVE_C places in the temporary drive, and returns the
  // bytes that reached the file. The file is closed before it is read back, so the comparison sees
  // the complete output.
  template <typename Fn>
  std::string Written(Fn fn) {
    DosFile* out = DosOpen("c:\\out", "wb");
    fn(out);
    EXPECT_EQ(DosClose(out), 0);
    return ReadFile(drive.Path("out"));
  }
};

// Input and expected output; a null out, used by the alias test, means the function reports no
// change.
struct Case {
  const char* in;
  const char* out;
};

// A run reaches from the first non-ASCII word to the last, so the plain "and" between two such
// words is encoded with them, blanks included. Readers drop the white space between neighbouring
// encoded words, so encoding the two words separately would lose those blanks.
TEST_F(HeaderTextTest, UnstructuredEncodesOnlyTheRunOfNonAsciiWords) {
  const Case cases[] = {
      {"Plans for Monday", "Plans for Monday"},
      {"", ""},
      {"Re: Caf\xE9 au lait", "Re: =?UTF-8?B?Q2Fmw6k=?= au lait"},                      // Latin-1 from the screen
      {"Re: Caf\xC3\xA9 au lait", "Re: =?UTF-8?B?Q2Fmw6k=?= au lait"},                  // UTF-8 from a source
      {"\xE9t\xE9 and \xC3\xA9t\xC3\xA9 too", "=?UTF-8?B?w6l0w6kgYW5kIMOpdMOp?= too"},  // mixed, one run
      {"=?iso-8859-1?q?d=E9j=E0?= vu", "=?iso-8859-1?q?d=E9j=E0?= vu"},                 // already encoded
  };
  for (const Case& c : cases) EXPECT_EQ(Written([&](DosFile* out) { WriteUnstructured(out, c.in); }), c.out) << c.in;
}

TEST_F(HeaderTextTest, LongTextIsFoldedBetweenWholeCharacterWords) {
  std::string text;
  // 44 bytes become 60 base64 characters, and with the 12 of "=?UTF-8?B?" and "?=" the first word
  // is 72 long, under the 75 that RFC 2047 allows. A 45th byte would still fit in 60 characters
  // but would cut the 23rd letter in half.
  for (int i = 0; i < 40; i++) text += "\xC3\xA9";  // 80 bytes: 44 and 36, no character split
  std::string out = Written([&](DosFile* f) { WriteUnstructured(f, text.c_str()); });
  EXPECT_EQ(out,
            "=?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6k=?=\r\n"
            " =?UTF-8?B?w6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOpw6nDqcOp?=");
}

// A comma or a dot is enough to need quotes, and inner quotes and backslashes are escaped. A name
// that already has quotes doesn't get a second pair. When it must be encoded, its quotes go first,
// since an encoded word isn't recognised inside a quoted string.
TEST_F(HeaderTextTest, DisplayNamesAreQuotedOrEncodedWhenTheyMustBe) {
  const Case cases[] = {
      {"Ann Berg", "Ann Berg"},
      {"Berg, Ann", "\"Berg, Ann\""},
      {"J. Smith", "\"J. Smith\""},
      {"Ann \"the\" Berg\\", "\"Ann \\\"the\\\" Berg\\\\\""},
      {"\"Berg, Ann\"", "\"Berg, Ann\""},
      {"J\xFCrgen", "=?UTF-8?B?SsO8cmdlbg==?="},
      {"\"Berg, J\xFCrgen\"", "=?UTF-8?B?QmVyZywgSsO8cmdlbg==?="},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Written([&](DosFile* out) { WritePhrase(out, c.in, strlen(c.in)); }), c.out) << c.in;
}

TEST_F(HeaderTextTest, AddressListsChangeOnlyNamesThatNeedIt) {
  const Case cases[] = {
      {"Bob <bob@example.org>,dan@example.org", "Bob <bob@example.org>,dan@example.org"},
      {"bob,  Bob   <b@x>", "bob,  Bob   <b@x>"},
      {"\"Berg, Ann\" <ann@x>,Dr. No <no@x>", "\"Berg, Ann\" <ann@x>,\"Dr. No\" <no@x>"},
      {"J\xFCrgen <j@x>,<only@x>", "=?UTF-8?B?SsO8cmdlbg==?= <j@x>,<only@x>"},
      {"a@x (Ann, not a list)", "a@x (Ann, not a list)"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written([&](DosFile* out) { WriteAddressList(out, c.in); }), c.out) << c.in;
  // The length stops before the separating comma: 6 for the quoted name, 1 for the blank and 5 for
  // the address make 12. Commas inside quotes or angle brackets don't end an element.
  EXPECT_EQ(AddressElementLength("\"a, b\" <x@y>, c"), 12u);
  EXPECT_EQ(AddressElementLength("<x,y@z>,c"), 7u);
}

TEST_F(HeaderTextTest, AliasValuesWithACommaInTheNameAreQuoted) {
  const Case cases[] = {
      {"Berg, Ann <ann@x>", "\"Berg, Ann\" <ann@x>"},
      {"Ann Berg <ann@x>", nullptr},
      {"ann@x, bob@y", nullptr},
      {"ann@x, Bob <bob@y>", nullptr},  // a list: the part before '<' holds an address
      {"\"Berg, Ann\" <ann@x>", nullptr},
  };
  for (const Case& c : cases) {
    char out[64];
    // A return of 0 means the value needs no quoting; otherwise it is the length of the text in
    // out. Mapping both 0 and a null expectation to "(unchanged)" lets one comparison cover both
    // outcomes.
    size_t n = QuoteAliasValue(c.in, out, sizeof out);
    EXPECT_EQ(n > 0 ? std::string(out, n) : "(unchanged)", c.out ? c.out : "(unchanged)") << c.in;
  }
}

}  // namespace
