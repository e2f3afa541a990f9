// The separator format of the news, mail and folder text files: every article
// stands between two separator lines (01 01 01 01 CR LF). This module copies
// one article into that format, and knows which texts read back whole.
//
// The indexer reads an article of this format from its first byte up to the
// first run of four 0x01 bytes that starts after the article's first LF, and
// takes the 0x01 bytes at the start of a following article as part of the
// separator. So a text reads back as exactly itself only when it holds an LF,
// does not begin or end with 0x01 and holds no four 0x01 bytes in a row after
// its first LF. The format has no escape for any other text.
#pragma once

#include <cstdint>

#include "kit/dos.h"

// Copies length bytes from in's position to out, between two separator
// lines. 0; 1 when the text would not read back as one article (out then
// holds part of it); -1 when the input ended early or a read failed; -2 when
// a write failed.
int CopySeparated(DosFile* in, DosFile* out, int64_t length);

// The read-back rule over a text given in pieces: feed every piece in order,
// then ask whether the whole text reads back as itself.
struct SeparatedCheck {
  bool started;
  bool seenLineEnd;
  bool broken;
  int run;  // 0x01 bytes in a row after the first LF
  unsigned char last;
};
void CheckSeparatedPiece(SeparatedCheck* check, const unsigned char* bytes, size_t count);
bool ReadsBackWhole(const SeparatedCheck* check);
