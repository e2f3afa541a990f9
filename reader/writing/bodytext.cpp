// The text of an outgoing message: line splitting, conversion of lines that
// are not UTF-8 (glibc's iconv from the host's charset, or Latin-1), and the
// 8bit and quoted-printable writers.
#include "reader/writing/bodytext.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "reader/writing/utf8.h"

namespace {

enum {
  READ_CHUNK = 16384,
  PIECE = 4096,  // longest piece of a line decided on at once
};

const char HEX[] = "0123456789ABCDEF";

// The host's charset when it is one to convert from; nullptr when it is
// UTF-8 or plain ASCII (lines that are not UTF-8 are then Latin-1).
const char* HostCharset() {
  static char name[64];
  static bool known = false;
  if (!known) {
    known = true;
    locale_t host = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    const char* codeset = host ? nl_langinfo_l(CODESET, host) : "";
    if (strcmp(codeset, "UTF-8") != 0 && strcmp(codeset, "ANSI_X3.4-1968") != 0 && codeset[0])
      snprintf(name, sizeof name, "%s", codeset);
    if (host) freelocale(host);
  }
  return name[0] ? name : nullptr;
}

void PutRaw(TextSink* sink, const char* bytes, size_t n) {
  if (sink->out) DosWrite(bytes, n, sink->out);
  sink->column += n;
}

void PutQuotedByte(TextSink* sink, unsigned char c, bool encode) {
  char text[3] = {'=', HEX[c >> 4], HEX[c & 0x0F]};
  size_t n = encode ? 3 : 1;
  if (sink->column + n > QP_LINE - 1) {
    DosPuts("=\r\n", sink->out);
    sink->column = 0;
  }
  if (!encode) text[0] = static_cast<char>(c);
  PutRaw(sink, text, n);
}

void FlushBlank(TextSink* sink, bool atLineEnd) {
  if (!sink->pendingBlank) return;
  PutQuotedByte(sink, static_cast<unsigned char>(sink->pendingBlank), atLineEnd);
  sink->pendingBlank = 0;
}

// UTF-8 bytes of one line (no line end) into the sink.
void SinkBytes(TextSink* sink, const char* bytes, size_t n) {
  if (!sink->out) {
    if (memchr(bytes, '\0', n)) sink->nul = true;
    sink->column += n;
    if (sink->column > sink->longest) sink->longest = sink->column;
    return;
  }
  if (!sink->quotedPrintable) {
    PutRaw(sink, bytes, n);
    return;
  }
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    FlushBlank(sink, false);
    if (c == ' ' || c == '\t') {
      sink->pendingBlank = static_cast<char>(c);
      continue;
    }
    PutQuotedByte(sink, c, c < 33 || c > 126 || c == '=');
  }
}

void SinkLatin1(TextSink* sink, const char* bytes, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    char utf8[2] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    if (c < 0x80) SinkBytes(sink, bytes + i, 1);
    else SinkBytes(sink, utf8, 2);
  }
}

// A piece in the host's charset, through iconv; a byte it cannot convert
// becomes U+FFFD.
void SinkConverted(TextSink* sink, const char* charset, const char* bytes, size_t n) {
  iconv_t cd = iconv_open("UTF-8", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    SinkLatin1(sink, bytes, n);
    return;
  }
  char* in = const_cast<char*>(bytes);
  size_t left = n;
  while (left > 0) {
    char buffer[PIECE];
    char* out = buffer;
    size_t room = sizeof buffer;
    size_t r = iconv(cd, &in, &left, &out, &room);
    SinkBytes(sink, buffer, static_cast<size_t>(out - buffer));
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      SinkBytes(sink, "\xEF\xBF\xBD", 3);
      in++;
      left--;
    }
  }
  iconv_close(cd);
}

void SinkPiece(TextSink* sink, const char* bytes, size_t n) {
  if (HasEightBit(bytes, n)) sink->eightBit = true;
  if (IsUtf8(bytes, n)) {
    SinkBytes(sink, bytes, n);
  } else if (const char* charset = HostCharset()) {
    SinkConverted(sink, charset, bytes, n);
  } else {
    SinkLatin1(sink, bytes, n);
  }
}

// Bytes at the end of a full piece that may begin a UTF-8 character the
// next piece completes; they are carried over.
size_t OpenSequenceTail(const char* bytes, size_t n) {
  for (size_t back = 1; back <= 3 && back <= n; back++) {
    unsigned char c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;
    size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

// The line being split: bytes of its current piece, and a CR just seen.
struct LineSplitter {
  char piece[PIECE];
  size_t length;
  bool afterCr;
};

void FlushPiece(LineSplitter* s, TextSink* sink, bool lineEnd) {
  size_t keep = lineEnd ? 0 : OpenSequenceTail(s->piece, s->length);
  SinkPiece(sink, s->piece, s->length - keep);
  memmove(s->piece, s->piece + s->length - keep, keep);
  s->length = keep;
  if (lineEnd) SinkLineEnd(sink);
}

// One byte of the input: LF, CR LF and a lone CR all end a line.
void SplitByte(LineSplitter* s, TextSink* sink, char c) {
  if (s->afterCr) {
    s->afterCr = false;
    FlushPiece(s, sink, true);
    if (c == '\n') return;
  }
  if (c == '\r') {
    s->afterCr = true;
  } else if (c == '\n') {
    FlushPiece(s, sink, true);
  } else {
    if (s->length == PIECE) FlushPiece(s, sink, false);
    s->piece[s->length++] = c;
  }
}

}  // namespace

int ConvertText(DosFile* in, TextSink* sink) {
  static LineSplitter splitter;
  static char chunk[READ_CHUNK];
  splitter.length = 0;
  splitter.afterCr = false;
  size_t got;
  while ((got = DosRead(chunk, sizeof chunk, in)) > 0) {
    for (size_t i = 0; i < got; i++) SplitByte(&splitter, sink, chunk[i]);
  }
  if (splitter.afterCr) {
    FlushPiece(&splitter, sink, true);
  } else if (splitter.length > 0) {
    SinkPiece(sink, splitter.piece, splitter.length);  // a last line without its line end
  }
  return DosError(in) ? -1 : 0;
}

void SinkLineEnd(TextSink* sink) {
  if (sink->out) {
    if (sink->quotedPrintable) FlushBlank(sink, true);
    DosPuts("\r\n", sink->out);
  }
  sink->column = 0;
}

void SinkFinish(TextSink* sink) {
  if (sink->out && sink->quotedPrintable) FlushBlank(sink, true);
}

void WriteTextPartHeaders(DosFile* out, bool quotedPrintable) {
  DosPuts("Content-Type: text/plain; charset=UTF-8\r\n", out);
  DosPrintf(out, "Content-Transfer-Encoding: %s\r\n", quotedPrintable ? "quoted-printable" : "8bit");
}
