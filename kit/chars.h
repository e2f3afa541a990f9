// Byte tests and case folding for the ASCII text of headers, rules and
// configuration lines, the same in every layer and free of the C library's
// locale: white space is the six C blanks, a header's blanks are space and
// tab, and only A-Z fold.
#pragma once

inline bool IsWhiteSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

inline bool IsSpaceOrTab(int c) { return c == ' ' || c == '\t'; }

inline bool IsAsciiDigit(int c) { return c >= '0' && c <= '9'; }

inline unsigned char LowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}
