// Decoding of header values: encoded words, raw UTF-8 and folding (see
// mimewords.h).
#include "store/mimewords.h"

#include <cstdint>
#include <cstring>

#include "kit/chars.h"
#include "store/charset.h"
#include "store/transfer.h"

namespace {

enum { CHARSET_SIZE = 48 };

struct EncodedWord {
  char charset[CHARSET_SIZE];
  char encoding;     // 'B' or 'Q'
  const char* text;  // encoded text
  size_t textLength;
  size_t length;  // bytes of the whole word, "=?" to "?="
};

bool IsCrOrLf(char c) { return c == '\r' || c == '\n'; }

// Parses "=?charset?E?text?=" at in[0 .. n). The charset may carry an RFC
// 2231 language ("utf-8*de"), which is dropped.
bool ParseEncodedWord(const char* in, size_t n, EncodedWord* word) {
  if (n < 8 || in[0] != '=' || in[1] != '?') return false;
  size_t i = 2, c = 0;
  while (i < n && in[i] != '?' && !IsSpaceOrTab(in[i]) && !IsCrOrLf(in[i])) {
    if (c + 1 < CHARSET_SIZE) word->charset[c++] = in[i];
    i++;
  }
  word->charset[c] = '\0';
  if (char* star = strchr(word->charset, '*')) *star = '\0';
  if (c == 0 || i + 3 >= n || in[i] != '?' || in[i + 2] != '?') return false;
  char e = in[i + 1];
  if (e != 'B' && e != 'b' && e != 'Q' && e != 'q') return false;
  word->encoding = (e == 'b' || e == 'B') ? 'B' : 'Q';
  word->text = in + i + 3;
  for (size_t j = i + 3; j + 1 < n; j++) {
    if (IsSpaceOrTab(in[j]) || IsCrOrLf(in[j])) return false;
    if (in[j] == '?' && in[j + 1] == '=') {
      word->textLength = j - (i + 3);
      word->length = j + 2;
      return true;
    }
  }
  return false;
}

// Decoded bytes of adjacent encoded words in one charset, converted together
// so that a character split between two words comes out whole.
struct PendingWords {
  char charset[CHARSET_SIZE] = "";
  TextBuffer bytes;
};

// Line ends, tabs and other controls an encoded word may carry become blanks:
// a header value stays one line of text (an index record line above all).
void FlushWords(PendingWords* pending, TextBuffer* out) {
  size_t from = out->length;
  if (pending->bytes.length > 0)
    ConvertToLatin1(pending->charset, pending->bytes.data, pending->bytes.length, false, out);
  for (size_t i = from; i < out->length; i++) {
    unsigned char c = static_cast<unsigned char>(out->data[i]);
    if (c < 0x20 || c == 0x7F) out->data[i] = ' ';
  }
  TextTruncate(&pending->bytes, 0);
}

void AddWord(PendingWords* pending, const EncodedWord& word, TextBuffer* out) {
  if (pending->bytes.length > 0 && strcmp(pending->charset, word.charset) != 0) FlushWords(pending, out);
  strcpy(pending->charset, word.charset);
  char decoded[512];
  Base64State state;
  for (size_t done = 0; done < word.textLength;) {
    size_t left = word.textLength - done;
    size_t piece = left < 256 ? left : 256;
    if (word.encoding == 'Q') {
      // An "=XY" is never split between two pieces.
      if (piece < left && word.text[done + piece - 1] == '=')
        piece--;
      else if (piece < left && word.text[done + piece - 2] == '=')
        piece -= 2;
      TextAppend(&pending->bytes, decoded, DecodeQuotedWord(word.text + done, piece, decoded));
    } else {
      TextAppend(&pending->bytes, decoded,
                 DecodeBase64(&state, word.text + done, piece, reinterpret_cast<unsigned char*>(decoded)));
    }
    done += piece;
  }
}

// Raw text between encoded words, line ends of folding removed.
void AddRaw(const char* in, size_t n, TextBuffer* out) {
  if (!memchr(in, '\r', n) && !memchr(in, '\n', n)) {
    if (n > 0) ConvertToLatin1(nullptr, in, n, false, out);
    return;
  }
  char piece[256];
  size_t length = 0;
  TextBuffer raw;
  for (size_t i = 0; i < n; i++) {
    if (IsCrOrLf(in[i])) continue;
    piece[length++] = in[i];
    if (length == sizeof piece) {
      TextAppend(&raw, piece, length);
      length = 0;
    }
  }
  TextAppend(&raw, piece, length);
  if (raw.length > 0) ConvertToLatin1(nullptr, raw.data, raw.length, false, out);
  TextFree(&raw);
}

}  // namespace

// Eight bytes at a time for the 8-bit test, memchr for the rest: the indexer
// asks this of two values per article.
bool HeaderNeedsDecoding(const char* in, size_t n) {
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t word;
    memcpy(&word, in + i, sizeof word);
    if (word & 0x8080808080808080ull) return true;
  }
  for (; i < n; i++)
    if (static_cast<unsigned char>(in[i]) >= 0x80) return true;
  if (memchr(in, '\r', n) || memchr(in, '\n', n)) return true;
  for (const char* p = in; (p = static_cast<const char*>(memchr(p, '=', size_t(in + n - p)))) != nullptr; p++)
    if (p + 1 < in + n && p[1] == '?') return true;
  return false;
}

void DecodeHeaderText(const char* in, size_t n, TextBuffer* out) {
  PendingWords pending;
  size_t rawStart = 0;  // start of raw text not yet written
  bool afterWord = false;
  for (size_t i = 0; i < n;) {
    const char* eq = static_cast<const char*>(memchr(in + i, '=', n - i));
    if (eq == nullptr) break;
    i = size_t(eq - in);
    EncodedWord word;
    if (!ParseEncodedWord(in + i, n - i, &word)) {
      i++;
      continue;
    }
    // Only blanks and folding between two encoded words: they are dropped.
    bool onlySpace = afterWord;
    for (size_t j = rawStart; j < i && onlySpace; j++) onlySpace = IsSpaceOrTab(in[j]) || IsCrOrLf(in[j]);
    if (!onlySpace) {
      FlushWords(&pending, out);
      AddRaw(in + rawStart, i - rawStart, out);
    }
    AddWord(&pending, word, out);
    i += word.length;
    rawStart = i;
    afterWord = true;
  }
  FlushWords(&pending, out);
  AddRaw(in + rawStart, n - rawStart, out);
  TextFree(&pending.bytes);
}

size_t DecodeHeaderValue(const char* in, size_t n, char* out, size_t size) {
  if (!HeaderNeedsDecoding(in, n)) {
    if (n >= size) n = size - 1;
    memmove(out, in, n);
    out[n] = '\0';
    return n;
  }
  // One buffer per thread, kept: the indexer decodes a value per article.
  thread_local TextBuffer text;
  TextTruncate(&text, 0);
  text.limit = size - 1;
  text.cut = false;
  DecodeHeaderText(in, n, &text);
  memcpy(out, text.data ? text.data : "", text.length);
  out[text.length] = '\0';
  return text.length;
}
