// The text of an outgoing message in its charset: the edited text and the
// signature looked at for 8-bit bytes, and written as UTF-8 with CR LF line
// ends, as they are (8bit) or in quoted-printable. A line that is not UTF-8
// is converted from the host's charset (from Latin-1, the screen's charset,
// when the host's charset is UTF-8 or ASCII), so the label is always true.
// Text without 8-bit bytes is never passed through here: it goes out as the
// plain 7-bit message it is.
#pragma once

#include <cstddef>

#include "kit/dos.h"

enum {
  LONGEST_8BIT_LINE = 998,  // longer lines go out in quoted-printable
  QP_LINE = 76,             // encoded lines, with the soft break's '='
};

// Where converted text goes: counted only (measuring), or written raw with CR
// LF line ends, or written in quoted-printable.
struct TextSink {
  DosFile* out;  // nullptr while measuring
  bool quotedPrintable;
  bool eightBit;      // measuring: a byte above 0x7F was seen
  bool nul;           // measuring: a NUL byte was seen (8bit text cannot carry one)
  size_t column;      // bytes on the current output line
  size_t longest;     // measuring: the longest line in UTF-8 bytes
  char pendingBlank;  // quoted-printable: a blank that may end its line
};

// Converts in (from its position to its end) into the sink, line by line.
// Returns 0, or -1 when in could not be read.
int ConvertText(DosFile* in, TextSink* sink);

// Ends the current line (CR LF).
void SinkLineEnd(TextSink* sink);

// Ends the text: a blank left at its very end is encoded.
void SinkFinish(TextSink* sink);

// The "Content-Type" and "Content-Transfer-Encoding" lines for such a text.
void WriteTextPartHeaders(DosFile* out, bool quotedPrintable);
