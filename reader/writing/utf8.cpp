// UTF-8 checks and the conversion of Latin-1 words to UTF-8.
#include "reader/writing/utf8.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Appends text[0 .. n) as UTF-8 to out (holding *used of size bytes): as it
// is when it is UTF-8, else each byte as a Latin-1 character.
void AppendUtf8(const char* text, size_t n, char* out, size_t* used, size_t size) {
  bool utf8 = IsUtf8(text, n);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (utf8 || c < 0x80) {
      if (*used + 1 < size) out[(*used)++] = static_cast<char>(c);
    } else if (*used + 2 < size) {
      out[(*used)++] = static_cast<char>(0xC0 | (c >> 6));
      out[(*used)++] = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

}  // namespace

bool HasEightBit(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  size_t length = p[0] < 0x80 ? 1 : p[0] >= 0xC2 && p[0] <= 0xDF ? 2 : p[0] >= 0xE0 && p[0] <= 0xEF ? 3
                  : p[0] >= 0xF0 && p[0] <= 0xF4 ? 4 : 0;
  if (length == 0 || length > n) return 0;
  for (size_t i = 1; i < length; i++)
    if ((p[i] & 0xC0) != 0x80) return 0;
  if (length == 3 && ((p[0] == 0xE0 && p[1] < 0xA0) || (p[0] == 0xED && p[1] > 0x9F))) return 0;
  if (length == 4 && ((p[0] == 0xF0 && p[1] < 0x90) || (p[0] == 0xF4 && p[1] > 0x8F))) return 0;
  return length;
}

bool IsUtf8(const char* text, size_t length) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i < length;) {
    size_t step = Utf8SequenceLength(p + i, length - i);
    if (step == 0) return false;
    i += step;
  }
  return true;
}

size_t TextToUtf8(const char* text, size_t n, char* out, size_t size) {
  size_t used = 0;
  for (size_t i = 0; i < n;) {
    size_t end = i;
    if (IsBlank(text[i])) {
      while (end < n && IsBlank(text[end])) end++;
    } else {
      while (end < n && !IsBlank(text[end])) end++;
    }
    AppendUtf8(text + i, end - i, out, &used, size);
    i = end;
  }
  out[used] = '\0';
  return used;
}
