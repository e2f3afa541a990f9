// Header texts of outgoing messages: encoded words, quoted display names and
// recipient lists.
#include "reader/writing/headertext.h"

#include <cstring>

#include "kit/chars.h"
#include "reader/writing/mime.h"
#include "reader/writing/utf8.h"

namespace {

enum { WORD_BYTES = 45 };         // UTF-8 bytes per encoded word: 60 base64 characters, 75 in all
const size_t INPUT_LIMIT = 1024;  // bytes of one text taken (fields hold at most 512)

bool IsAtomText(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && strchr("!#$%&'*+-/=?^_`{|}~", c) != nullptr;
}

// Length of the UTF-8 character at p: its lead byte and the continuation
// bytes after it (the text is UTF-8 here).
size_t CharacterLength(const unsigned char* p, size_t n) {
  size_t length = 1;
  while (length < n && length < 4 && (p[length] & 0xC0) == 0x80) length++;
  return length;
}

// Writes UTF-8 text as B encoded words of whole characters, folded onto
// lines of their own so no header line grows long.
void WriteEncodedWords(DosFile* out, const char* utf8, size_t n) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
  for (size_t start = 0; start < n;) {
    size_t end = start;
    while (end < n) {
      size_t step = CharacterLength(p + end, n - end);
      if (end + step - start > WORD_BYTES && end > start) break;
      end += step;
    }
    char encoded[WORD_BYTES * 2];
    size_t length = EncodeBase64(p + start, end - start, encoded);
    if (start > 0) DosPuts("\r\n ", out);
    DosPuts("=?UTF-8?B?", out);
    DosWrite(encoded, length, out);
    DosPuts("?=", out);
    start = end;
  }
}

void WriteAsEncodedWords(DosFile* out, const char* text, size_t n) {
  TextBuffer utf8;
  TextToUtf8(text, n < INPUT_LIMIT ? n : INPUT_LIMIT, &utf8);
  WriteEncodedWords(out, utf8.data ? utf8.data : "", utf8.length);
  TextFree(&utf8);
}

bool IsQuotedString(const char* text, size_t n) {
  if (n < 2 || text[0] != '"' || text[n - 1] != '"') return false;
  for (size_t i = 1; i + 1 < n; i++) {
    if (text[i] == '\\')
      i++;
    else if (text[i] == '"')
      return false;
  }
  return true;
}

bool IsPlainPhrase(const char* text, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (!IsSpaceOrTab(text[i]) && !IsAtomText(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// The contents of a quoted string without its quotes and escapes, into out.
size_t UnquoteString(const char* text, size_t n, char* out) {
  size_t used = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    if (text[i] == '\\' && i + 2 < n) i++;
    out[used++] = text[i];
  }
  return used;
}

size_t TrimmedStart(const char* text, size_t n) {
  size_t i = 0;
  while (i < n && IsSpaceOrTab(text[i])) i++;
  return i;
}

size_t TrimmedEnd(const char* text, size_t start, size_t n) {
  while (n > start && IsSpaceOrTab(text[n - 1])) n--;
  return n;
}

// Position of the '<' that starts the address of a "name <address>" element
// of n bytes (the element ends with '>' after blanks), or n when it has none.
size_t AngleAddressStart(const char* element, size_t n) {
  size_t end = TrimmedEnd(element, 0, n);
  if (end == 0 || element[end - 1] != '>') return n;
  size_t lt = n;
  bool quoted = false;
  for (size_t i = 0; i < end; i++) {
    if (quoted && element[i] == '\\')
      i++;
    else if (element[i] == '"')
      quoted = !quoted;
    else if (!quoted && element[i] == '<')
      lt = i;
  }
  return lt;
}

void WriteAddressElement(DosFile* out, const char* element, size_t n) {
  size_t lt = AngleAddressStart(element, n);
  size_t start = TrimmedStart(element, lt < n ? lt : 0);
  size_t end = lt < n ? TrimmedEnd(element, start, lt) : start;
  bool plain = lt == n || start == end ||
               (!HasEightBit(element + start, end - start) &&
                (IsPlainPhrase(element + start, end - start) || IsQuotedString(element + start, end - start)));
  if (plain) {
    DosWrite(element, n, out);
    return;
  }
  DosWrite(element, start, out);
  WritePhrase(out, element + start, end - start);
  DosPutc(' ', out);
  DosWrite(element + lt, n - lt, out);
}

}  // namespace

void WriteUnstructured(DosFile* out, const char* text) {
  size_t n = text ? strlen(text) : 0;
  size_t first = n, last = 0;  // the run of words to encode: [first, last)
  for (size_t i = 0; i < n;) {
    size_t end = i;
    while (end < n && !IsSpaceOrTab(text[end])) end++;
    if (HasEightBit(text + i, end - i)) {
      if (first == n) first = i;
      last = end;
    }
    for (i = end; i < n && IsSpaceOrTab(text[i]);) i++;
  }
  if (first == n) {
    DosWrite(text, n, out);
    return;
  }
  DosWrite(text, first, out);
  WriteAsEncodedWords(out, text + first, last - first);
  DosWrite(text + last, n - last, out);
}

void WritePhrase(DosFile* out, const char* name, size_t length) {
  if (HasEightBit(name, length)) {
    if (!IsQuotedString(name, length)) {
      WriteAsEncodedWords(out, name, length);
      return;
    }
    static char inner[INPUT_LIMIT + 1];
    size_t n = UnquoteString(name, length < INPUT_LIMIT ? length : INPUT_LIMIT, inner);
    WriteAsEncodedWords(out, inner, n);
    return;
  }
  if (IsPlainPhrase(name, length) || IsQuotedString(name, length)) {
    DosWrite(name, length, out);
    return;
  }
  DosPutc('"', out);
  for (size_t i = 0; i < length; i++) {
    if (name[i] == '"' || name[i] == '\\') DosPutc('\\', out);
    DosPutc(name[i], out);
  }
  DosPutc('"', out);
}

size_t AddressElementLength(const char* list) {
  bool quoted = false;
  int angle = 0;
  size_t i = 0;
  for (; list[i]; i++) {
    if (quoted && list[i] == '\\' && list[i + 1])
      i++;
    else if (list[i] == '"')
      quoted = !quoted;
    else if (!quoted && list[i] == '<')
      angle++;
    else if (!quoted && list[i] == '>' && angle > 0)
      angle--;
    else if (!quoted && angle == 0 && list[i] == ',')
      break;
  }
  return i;
}

void WriteAddressList(DosFile* out, const char* list) {
  for (const char* p = list ? list : ""; *p;) {
    size_t n = AddressElementLength(p);
    WriteAddressElement(out, p, n);
    p += n;
    if (*p == ',') DosPutc(*p++, out);
  }
}

size_t QuoteAliasValue(const char* value, char* out, size_t size) {
  size_t n = strlen(value);
  size_t lt = AngleAddressStart(value, n);
  if (lt == n) return 0;
  size_t start = TrimmedStart(value, lt), end = TrimmedEnd(value, start, lt);
  const char* name = value + start;
  size_t length = end - start;
  if (length == 0 || memchr(name, '"', length) || memchr(name, '@', length) || !memchr(name, ',', length)) return 0;
  size_t escapes = 0;
  for (size_t i = 0; i < length; i++) escapes += name[i] == '\\';
  if (length + escapes + (n - lt) + 4 > size) return 0;
  size_t used = 0;
  out[used++] = '"';
  for (size_t i = 0; i < length; i++) {
    if (name[i] == '\\') out[used++] = '\\';
    out[used++] = name[i];
  }
  out[used++] = '"';
  out[used++] = ' ';
  memcpy(out + used, value + lt, n - lt);
  used += n - lt;
  out[used] = '\0';
  return used;
}
