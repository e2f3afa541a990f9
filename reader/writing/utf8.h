// UTF-8 for the outgoing header texts: making UTF-8 of a text whose words
// are UTF-8 or Latin-1 (the screen's character set, which the dialog types).
#pragma once

#include <cstddef>

#include "store/textbuffer.h"

// True when text[0 .. length) holds a byte above 0x7F.
bool HasEightBit(const char* text, size_t length);

// Appends text[0 .. n) as UTF-8 to out, word by word (blanks kept): a word
// that is UTF-8 as it is, any other as Latin-1.
void TextToUtf8(const char* text, size_t n, TextBuffer* out);
