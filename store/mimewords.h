// Header text as a reader shows it: RFC 2047 encoded words (B and Q, any
// charset iconv knows) decoded, blanks between adjacent encoded words dropped,
// raw 8-bit UTF-8 recognised, folding removed, and all of it in Latin-1.
#pragma once

#include <cstddef>

#include "store/textbuffer.h"

// Appends the decoded form of the header value in[0 .. n) to out.
void DecodeHeaderText(const char* in, size_t n, TextBuffer* out);

// The same into a fixed buffer of size bytes (NUL included), cut at its end;
// in holds n bytes (or is NUL-terminated when n is omitted). in and out may be
// the same buffer. Returns the length written.
size_t DecodeHeaderValue(const char* in, size_t n, char* out, size_t size);
inline size_t DecodeHeaderValue(const char* in, char* out, size_t size) {
  size_t n = 0;
  while (in[n] != '\0') n++;
  return DecodeHeaderValue(in, n, out, size);
}

// True when the value needs decoding at all (an encoded word, a line end or
// an 8-bit byte in it).
bool HeaderNeedsDecoding(const char* in, size_t n);
