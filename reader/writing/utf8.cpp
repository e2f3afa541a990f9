// Header texts word by word into UTF-8.
#include "reader/writing/utf8.h"

#include "kit/chars.h"
#include "store/charset.h"

bool HasEightBit(const char* text, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  return false;
}

void TextToUtf8(const char* text, size_t n, TextBuffer* out) {
  for (size_t i = 0; i < n;) {
    size_t end = i;
    bool blank = IsSpaceOrTab(text[i]);
    while (end < n && IsSpaceOrTab(text[end]) == blank) end++;
    // The choice is made for each word, so a text mixing both encodings comes out uniform: a word
    // holding the bytes C3 A9 passes unchanged, while one holding a lone E9 is converted to C3 A9.
    if (blank || !HasEightBit(text + i, end - i) || LooksLikeUtf8(text + i, end - i))
      TextAppend(out, text + i, end - i);
    else
      ConvertToUtf8("ISO-8859-1", text + i, end - i, out);
    i = end;
  }
}
