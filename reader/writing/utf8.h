// UTF-8 for the outgoing texts: telling UTF-8 from other 8-bit text, and
// making UTF-8 of a text whose words are UTF-8 or Latin-1 (the screen's
// character set, which the dialog types).
#pragma once

#include <cstddef>

// True when text[0 .. length) holds a byte above 0x7F.
bool HasEightBit(const char* text, size_t length);

// True when text[0 .. length) is well-formed UTF-8 (plain ASCII is).
bool IsUtf8(const char* text, size_t length);

// Length of the well-formed UTF-8 character at p (1 for ASCII) within the n
// bytes left, 0 when none starts there.
size_t Utf8SequenceLength(const unsigned char* p, size_t n);

// Writes text[0 .. n) as UTF-8 into out (size includes the NUL), word by word
// (blanks kept): a word that is UTF-8 as it is, any other byte by byte as
// Latin-1. What does not fit is left out. Returns the length written.
size_t TextToUtf8(const char* text, size_t n, char* out, size_t size);
