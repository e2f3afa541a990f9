// Reading Linux console fonts (PSF version 1 and 2) at build time, so that the
// built-in fonts can be made from Debian's console font packages. Glyphs are
// found by their Unicode value through the font's table, so a font of any
// glyph order gives its Latin-1 characters.
#pragma once

#include <cstddef>

#include "kit/screen/bdf.h"

// Parses a whole (uncompressed) PSF file into a font record whose characters
// 0..255 are the Latin-1 code points the font maps; without a Unicode table
// glyph n is character n. Returns 0, or -1 for anything that is not a complete
// PSF font of at most BDF_MAX_SIZE pixels a side.
int PsfParse(const unsigned char* data, size_t length, BdfFont* font);
