// A growable text built by the decoders: bytes appended up to an optional
// limit, after which further bytes are dropped and the text is marked cut.
#pragma once

#include <cstddef>

struct TextBuffer {
  char* data = nullptr;  // NUL-terminated when not empty; owned (MemAlloc)
  size_t length = 0;     // bytes in data, at most limit when a limit is set
  size_t capacity = 0;
  size_t limit = 0;  // 0: no limit
  bool cut = false;  // bytes were dropped at the limit
};

// Makes room for length bytes (never more than the limit) at once, so that a
// text of about that size needs no second block while it grows.
void TextReserve(TextBuffer* text, size_t length);
void TextAppend(TextBuffer* text, const char* bytes, size_t n);
void TextAppendChar(TextBuffer* text, char c);
void TextTruncate(TextBuffer* text, size_t length);  // back to an earlier length
void TextFree(TextBuffer* text);                     // frees data, keeps the limit
