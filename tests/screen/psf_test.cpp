// The build-time reader of PSF console fonts: both versions, glyphs found
// through the Unicode table (single characters only, sequences skipped), and
// damaged files refused without reading past their end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/screen/fontgen/psf.h"

namespace {

typedef std::vector<unsigned char> Bytes;

void Put32(Bytes* b, uint32_t v) {
  for (int i = 0; i < 4; i++) b->push_back((unsigned char)(v >> (8 * i)));
}

// A version 2 font of `glyphs` 10 x 3 glyphs; glyph g has the bits of g in row
// 0 and the columns 0 and 9 in row 1.
Bytes Psf2(int glyphs, const std::string& table) {
  Bytes b = {0x72, 0xB5, 0x4A, 0x86};
  Put32(&b, 0);
  Put32(&b, 32);
  Put32(&b, table.empty() ? 0 : 1);
  Put32(&b, uint32_t(glyphs));
  Put32(&b, 6);  // 3 rows of 2 bytes
  Put32(&b, 3);
  Put32(&b, 10);
  for (int g = 0; g < glyphs; g++) {
    Bytes rows = {(unsigned char)g, 0x00, 0x80, 0x40, 0x00, 0x00};
    b.insert(b.end(), rows.begin(), rows.end());
  }
  b.insert(b.end(), table.begin(), table.end());
  return b;
}

TEST(Psf, VersionTwoMapsLatinOneThroughItsTable) {
  // Glyph 0: 'A' and U+00C5 (UTF-8 C3 85); glyph 1: U+263A, then a sequence
  // (FE) that must not count as 'B'; glyph 2: 'B'.
  std::string table = std::string("A\xC3\x85\xFF") + "\xE2\x98\xBA\xFE" + "B\xFF" + "B\xFF";
  Bytes font = Psf2(3, table);
  static BdfFont f;
  ASSERT_EQ(PsfParse(font.data(), font.size(), &f), 0);
  EXPECT_EQ(f.width, 10);
  EXPECT_EQ(f.height, 3);
  const int a = 'A', b = 'B';  // int subscripts: a char one warns under clang
  EXPECT_TRUE(f.present[a]);
  EXPECT_TRUE(f.present[0xC5]);
  EXPECT_EQ(f.rows[a][0], 0u);
  EXPECT_EQ(f.rows[b][0], 2u << 24) << "glyph 2, not the sequence of glyph 1";
  EXPECT_EQ(f.rows[b][1], 0x80400000u) << "a row's second byte holds columns 8 and 9";
  EXPECT_EQ(f.glyphs, 3);
}

TEST(Psf, VersionOneWithoutTableIsInGlyphOrder) {
  Bytes font = {0x36, 0x04, 0x00, 2};  // 256 glyphs of 8 x 2
  for (int g = 0; g < 256; g++) {
    font.push_back((unsigned char)g);
    font.push_back(0x01);
  }
  static BdfFont f;
  ASSERT_EQ(PsfParse(font.data(), font.size(), &f), 0);
  EXPECT_EQ(f.width, 8);
  EXPECT_EQ(f.rows[0x41][0], 0x41u << 24);
  EXPECT_EQ(f.rows[0xE9][1], 0x01u << 24);
  EXPECT_EQ(f.glyphs, 256);
}

TEST(Psf, DamagedFontsAreRefused) {
  std::string table = "A\xFF";
  Bytes good = Psf2(1, table);
  static BdfFont f;
  for (size_t n = 0; n < good.size(); n++) {
    Bytes cut(good.begin(), good.begin() + long(n));
    EXPECT_EQ(PsfParse(cut.data(), cut.size(), &f), -1) << "cut at " << n;
  }
  Bytes huge = good;
  huge[28] = 200;  // wider than any cell
  EXPECT_EQ(PsfParse(huge.data(), huge.size(), &f), -1);
  Bytes badUtf8 = Psf2(1, "\xC3\xFF");
  EXPECT_EQ(PsfParse(badUtf8.data(), badUtf8.size(), &f), -1);
  Bytes garbage(64, 0x55);
  EXPECT_EQ(PsfParse(garbage.data(), garbage.size(), &f), -1);
}

}  // namespace
