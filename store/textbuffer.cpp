// A growable text with an optional limit (see textbuffer.h).
#include "store/textbuffer.h"

#include <cstring>

#include "kit/mem.h"

namespace {

// TextAppend has already cut wanted to the limit, so the cap at limit + 1 still holds text and
// NUL. With a limit of 1000, wanted 600 doubles 256 to 1024, which the cap brings to 1001.
void Reserve(TextBuffer* text, size_t wanted) {
  if (wanted + 1 <= text->capacity) return;
  size_t capacity = text->capacity ? text->capacity : 256;
  while (capacity < wanted + 1) capacity *= 2;
  // Never more than the limit needs: the limit may be what free memory allows.
  if (text->limit != 0 && capacity > text->limit + 1) capacity = text->limit + 1;
  text->data = static_cast<char*>(MemRealloc(text->data, capacity));
  text->capacity = capacity;
}

}  // namespace

// Allocates exactly length + 1 bytes, without the doubling of Reserve, and never shrinks the
// block.
void TextReserve(TextBuffer* text, size_t length) {
  if (text->limit != 0 && length > text->limit) length = text->limit;
  if (length + 1 <= text->capacity) return;
  text->data = static_cast<char*>(MemRealloc(text->data, length + 1));
  if (text->length == 0) text->data[0] = '\0';
  text->capacity = length + 1;
}

void TextAppend(TextBuffer* text, const char* bytes, size_t n) {
  // With limit 10 and length 8, five more bytes become two and cut is set.
  if (text->limit != 0 && text->length + n > text->limit) {
    n = text->limit - text->length;
    text->cut = true;
  }
  if (n == 0) return;
  Reserve(text, text->length + n);
  memcpy(text->data + text->length, bytes, n);
  text->length += n;
  text->data[text->length] = '\0';
}

void TextAppendChar(TextBuffer* text, char c) { TextAppend(text, &c, 1); }

void TextTruncate(TextBuffer* text, size_t length) {
  if (length >= text->length) return;
  text->length = length;
  text->data[length] = '\0';
  // Below its old length the text has room again, so cut starts over.
  text->cut = false;
}

void TextFree(TextBuffer* text) {
  MemFree(text->data);
  size_t limit = text->limit;
  *text = TextBuffer{};
  // The reset clears the freed pointer, so the buffer can be filled again.
  text->limit = limit;
}
