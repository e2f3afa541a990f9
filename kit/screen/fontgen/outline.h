// Rendering outline fonts (TrueType, OpenType) at build time through FreeType,
// so that a built-in font can be drawn for its cell from a well-kept outline
// font: hinted to the pixel grid in one-bit mode at separate horizontal and
// vertical pixel sizes, which widens the glyphs to fill a wide cell.
#pragma once

#include <string>

#include "kit/screen/bdf.h"

// Renders the Latin-1 characters of the font at path, xppem by yppem pixels to
// the em, into a font record with a common baseline (`ascent` rows below the
// top) and every glyph's pen origin at the same column. A glyph whose ink
// leaves the maxWidth columns centred on the advance (a wide sign such as a
// fraction or Æ) is rendered again narrower until it fits, centred in them. Returns 0, or -1 when the file is not a
// usable outline font or a glyph cannot be made to fit.
int OutlineRender(const std::string& path, double xppem, double yppem, int maxWidth, BdfFont* font);
