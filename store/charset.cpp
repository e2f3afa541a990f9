// Charset conversion to Latin-1 through glibc's iconv (see charset.h).
// Descriptors are kept per thread (the indexer scans on a second thread) for
// the few charsets last used. Transliteration follows the C.UTF-8 locale's
// tables, chosen for this thread only around each call, so accented letters
// outside Latin-1 lose their accent whatever the program's own locale.
#include "store/charset.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <cstdio>
#include <strings.h>

namespace {

enum { CACHE_SLOTS = 4, NAME_SIZE = 48 };

struct Converter {
  char name[NAME_SIZE];
  iconv_t cd;
};

thread_local Converter cache[CACHE_SLOTS];
thread_local int nextSlot = 0;

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

bool IsLatin1Name(const char* c) {
  static const char* const names[] = {"iso-8859-1", "iso8859-1",  "iso_8859-1", "latin1", "latin-1",
                                      "l1",         "iso-ir-100", "cp819",      "ibm819"};
  for (const char* name : names)
    if (strcasecmp(c, name) == 0) return true;
  return false;
}

bool IsUndeclared(const char* c) {
  return c == nullptr || c[0] == '\0' || strcasecmp(c, "us-ascii") == 0 || strcasecmp(c, "ascii") == 0 ||
         strcasecmp(c, "unknown-8bit") == 0 || strcasecmp(c, "x-unknown") == 0;
}

locale_t TranslitLocale() {
  thread_local locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return locale;
}

// The descriptor for charset, or kNoConverter when iconv does not know it.
iconv_t ConverterFor(const char* charset) {
  for (Converter& slot : cache)
    if (slot.name[0] != '\0' && strcasecmp(slot.name, charset) == 0) return slot.cd;
  if (strlen(charset) >= NAME_SIZE) return kNoConverter;
  Converter& slot = cache[nextSlot];
  nextSlot = (nextSlot + 1) % CACHE_SLOTS;
  if (slot.name[0] != '\0' && slot.cd != kNoConverter) iconv_close(slot.cd);
  strcpy(slot.name, charset);
  slot.cd = iconv_open("ISO-8859-1//TRANSLIT", charset);
  return slot.cd;
}

// Length of the 7-bit run at the start of in[0 .. n), eight bytes at a time.
size_t AsciiRun(const char* in, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, in + i, sizeof word);
    if (word & 0x8080808080808080ull) break;
  }
  while (i < n && static_cast<unsigned char>(in[i]) < 0x80) i++;
  return i;
}

bool IsAscii(const char* in, size_t n) { return AsciiRun(in, n) == n; }

// Length of the UTF-8 sequence starting at in (0 when invalid there); sets
// *incomplete when in ends inside an otherwise valid sequence.
size_t Utf8Sequence(const unsigned char* in, size_t n, bool* incomplete) {
  *incomplete = false;
  unsigned char c = in[0];
  size_t length;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF)
    length = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    length = 3;
  else if (c >= 0xF0 && c <= 0xF4)
    length = 4;
  else
    return 0;
  for (size_t i = 1; i < length; i++) {
    if (i >= n) {
      *incomplete = true;
      return 0;
    }
    if ((in[i] & 0xC0) != 0x80) return 0;
  }
  if (length == 3 && c == 0xE0 && in[1] < 0xA0) return 0;   // overlong
  if (length == 3 && c == 0xED && in[1] >= 0xA0) return 0;  // surrogate
  if (length == 4 && c == 0xF0 && in[1] < 0x90) return 0;
  if (length == 4 && c == 0xF4 && in[1] >= 0x90) return 0;
  return length;
}

// Bytes at the end of in[0 .. n) that start an incomplete UTF-8 sequence.
size_t IncompleteUtf8Tail(const char* in, size_t n) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
  for (size_t back = 1; back <= 3 && back <= n; back++) {
    unsigned char c = u[n - back];
    if ((c & 0xC0) != 0x80) {
      bool incomplete = false;
      if (c >= 0xC0 && Utf8Sequence(u + n - back, back, &incomplete) == 0 && incomplete) return back;
      return 0;
    }
  }
  return 0;
}

void Copy(const char* in, size_t n, TextBuffer* out) { TextAppend(out, in, n); }

}  // namespace

const char* CommonTransliteration(unsigned code) {
  switch (code) {
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2015: return "-";
    case 0x2014: return "--";
    case 0x2018:
    case 0x2019:
    case 0x201B: return "'";
    case 0x201A: return ",";
    case 0x201C:
    case 0x201D:
    case 0x201F: return "\"";
    case 0x201E: return ",,";
    case 0x2020: return "+";
    case 0x2022: return "o";
    case 0x2026: return "...";
    case 0x2039: return "<";
    case 0x203A: return ">";
    case 0x20AC: return "EUR";
    case 0x2122: return "(TM)";
    default: return nullptr;
  }
}

namespace {

// The common punctuation of a three-byte sequence at u[0 .. 3), or nullptr.
const char* PunctuationAt(const unsigned char* u, size_t left) {
  if (left < 3 || u[0] != 0xE2 || (u[1] & 0xC0) != 0x80 || (u[2] & 0xC0) != 0x80) return nullptr;
  return CommonTransliteration(((u[0] & 0x0Fu) << 12) | ((u[1] & 0x3Fu) << 6) | (u[2] & 0x3Fu));
}

// Valid UTF-8 whose characters all lie in Latin-1 or are common punctuation
// (the usual Western text), converted without iconv. False, with nothing
// written, for anything else.
bool Utf8WithinLatin1(const char* in, size_t n, TextBuffer* out) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
  size_t before = out->length;
  bool cut = out->cut;
  char buffer[512];
  size_t k = 0;
  for (size_t i = 0; i < n;) {
    if (k + 8 > sizeof buffer) {
      TextAppend(out, buffer, k);
      k = 0;
    }
    unsigned char c = u[i];
    if (c < 0x80) {
      buffer[k++] = static_cast<char>(c);
      i++;
      continue;
    }
    if (const char* text = PunctuationAt(u + i, n - i)) {
      while (*text) buffer[k++] = *text++;
      i += 3;
      continue;
    }
    if ((c != 0xC2 && c != 0xC3) || i + 1 >= n || (u[i + 1] & 0xC0) != 0x80) {
      TextTruncate(out, before);  // not such text: nothing written
      out->cut = cut;
      return false;
    }
    buffer[k++] = static_cast<char>(((c & 0x03) << 6) | (u[i + 1] & 0x3F));
    i += 2;
  }
  TextAppend(out, buffer, k);
  return true;
}

// Converts through cd; returns the bytes consumed (an incomplete sequence at
// the end stays when partial).
size_t Iconv(iconv_t cd, const char* in, size_t n, bool partial, TextBuffer* out) {
  locale_t previous = TranslitLocale() ? uselocale(TranslitLocale()) : static_cast<locale_t>(nullptr);
  char buffer[1024];
  char* ip = const_cast<char*>(in);
  size_t il = n;
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    TextAppend(out, buffer, static_cast<size_t>(op - buffer));
    if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
    if (errno == EINVAL && partial) break;
    TextAppendChar(out, '?');  // an invalid byte, or an incomplete sequence at the end
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    ip++;
    il--;
  }
  if (!partial) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    iconv(cd, nullptr, nullptr, &op, &ol);  // the end of a stateful encoding
    TextAppend(out, buffer, static_cast<size_t>(op - buffer));
  }
  if (previous) uselocale(previous);
  return n - il;
}

}  // namespace

bool LooksLikeUtf8(const char* in, size_t n, bool tail) {
  const unsigned char* u = reinterpret_cast<const unsigned char*>(in);
  bool multiByte = false;
  for (size_t i = 0; i < n;) {
    bool incomplete = false;
    size_t length = Utf8Sequence(u + i, n - i, &incomplete);
    if (length == 0) return incomplete && tail && multiByte;
    if (length > 1) multiByte = true;
    i += length;
  }
  return multiByte;
}

size_t ConvertToLatin1(const char* charset, const char* in, size_t n, bool partial, TextBuffer* out) {
  if (n == 0) return 0;
  if (IsAscii(in, n)) {
    Copy(in, n, out);
    return n;
  }
  iconv_t cd = kNoConverter;
  if (!IsUndeclared(charset)) {
    if (IsLatin1Name(charset)) {
      Copy(in, n, out);
      return n;
    }
    cd = ConverterFor(charset);
  }
  if (cd == kNoConverter) {
    if (!partial && Utf8WithinLatin1(in, n, out)) return n;  // also the test that it is UTF-8
    if (!LooksLikeUtf8(in, n, partial)) {
      Copy(in, n, out);
      return n;
    }
    if (partial) n -= IncompleteUtf8Tail(in, n);
    if (Utf8WithinLatin1(in, n, out)) return n;
    cd = ConverterFor("UTF-8");
    if (cd == kNoConverter) {
      Copy(in, n, out);
      return n;
    }
  } else if (strcasecmp(charset, "utf-8") == 0 || strcasecmp(charset, "utf8") == 0) {
    size_t whole = partial ? n - IncompleteUtf8Tail(in, n) : n;
    if (Utf8WithinLatin1(in, whole, out)) return whole;
  }
  return Iconv(cd, in, n, partial, out);
}

const char* HostCharset() {
  static char name[NAME_SIZE] = "";
  if (name[0] != '\0') return name;
  locale_t host = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  const char* codeset = host ? nl_langinfo_l(CODESET, host) : "";
  if (codeset == nullptr || codeset[0] == '\0' || strcasecmp(codeset, "ANSI_X3.4-1968") == 0 ||
      strcasecmp(codeset, "ASCII") == 0 || strlen(codeset) >= NAME_SIZE)
    codeset = "ISO-8859-1";
  snprintf(name, sizeof name, "%s", codeset);
  if (host) freelocale(host);
  return name;
}

namespace {

// Converts in[0 .. n) through cd; a byte it cannot convert is skipped and
// replacement written for it.
void ConvertWhole(iconv_t cd, const char* in, size_t n, const char* replacement, TextBuffer* out) {
  char buffer[1024];
  char* ip = const_cast<char*>(in);
  size_t il = n;
  while (il > 0) {
    char* op = buffer;
    size_t ol = sizeof buffer;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    TextAppend(out, buffer, static_cast<size_t>(op - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      TextAppend(out, replacement, strlen(replacement));
      ip++;
      il--;
    }
  }
}

void Latin1ToUtf8(const char* in, size_t n, TextBuffer* out) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      TextAppendChar(out, static_cast<char>(c));
    } else {
      TextAppendChar(out, static_cast<char>(0xC0 | (c >> 6)));
      TextAppendChar(out, static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
}

}  // namespace

void ConvertToUtf8(const char* charset, const char* in, size_t n, TextBuffer* out) {
  if (n == 0) return;
  if (IsAscii(in, n)) {
    Copy(in, n, out);
    return;
  }
  iconv_t cd = IsLatin1Name(charset) ? kNoConverter : iconv_open("UTF-8", charset);
  if (cd == kNoConverter) {
    Latin1ToUtf8(in, n, out);
    return;
  }
  ConvertWhole(cd, in, n, "\xEF\xBF\xBD", out);  // U+FFFD: not valid in its charset
  iconv_close(cd);
}

void ConvertFromLatin1(const char* charset, const char* in, size_t n, TextBuffer* out) {
  if (n == 0) return;
  if (IsAscii(in, n) || IsLatin1Name(charset)) {
    Copy(in, n, out);
    return;
  }
  iconv_t cd = iconv_open(charset, "ISO-8859-1");
  if (cd == kNoConverter) {
    Copy(in, n, out);
    return;
  }
  ConvertWhole(cd, in, n, "?", out);  // a character the host charset lacks
  iconv_close(cd);
}
