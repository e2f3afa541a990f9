// Reading fonts in the BDF bitmap format from a text held in memory. Used by
// FontOpen at run time and by the build-time generator of the built-in fonts,
// so it depends on nothing else in the kit.
#pragma once

#include <cstddef>
#include <cstdint>

enum { BDF_MAX_SIZE = 32 };  // largest cell width and height accepted

// A parsed font: glyphs placed in a cell of width x height pixels with the
// baseline `ascent` rows below the top and the left edge at the font's
// bounding box. Row bit 31 is the leftmost pixel.
struct BdfFont {
  int width;   // FONTBOUNDINGBOX width: the advance of characters without DWIDTH
  int height;  // ascent + descent
  int ascent;
  int glyphs;  // characters 0..255 found
  bool present[256];
  unsigned char advance[256];
  uint32_t rows[256][BDF_MAX_SIZE];
};

// Parses a whole BDF file. Returns 0, or -1 for anything that is not a complete
// BDF font with at least one glyph in 0..255 (truncated, garbage, too large).
int BdfParse(const char* text, size_t length, BdfFont* font);
