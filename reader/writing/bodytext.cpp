// The text of an outgoing message: line splitting, conversion of lines that
// are not UTF-8 (from the host's charset, or Latin-1, through the store's
// charset layer), and the 8bit and quoted-printable writers.
#include "reader/writing/bodytext.h"

#include <strings.h>

#include <cstring>

#include "reader/writing/utf8.h"
#include "store/charset.h"

namespace {

enum {
  READ_CHUNK = 16384,
  PIECE = 4096,  // longest piece of a line decided on at once
};

const char HEX[] = "0123456789ABCDEF";

void WriteToSink(TextSink* sink, const char* bytes, size_t n) {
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
  WriteToSink(sink, text, n);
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
    WriteToSink(sink, bytes, n);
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

// A piece in the host's charset, converted to UTF-8.
void SinkConverted(TextSink* sink, const char* charset, const char* bytes, size_t n) {
  TextBuffer utf8;
  ConvertToUtf8(charset, bytes, n, &utf8);
  SinkBytes(sink, utf8.data, utf8.length);
  TextFree(&utf8);
}

// A piece of a line: UTF-8 as it is; other text from the host's charset, or
// from Latin-1 when the host's charset is UTF-8 (a signature or a quote of
// another charset).
void SinkPiece(TextSink* sink, const char* bytes, size_t n) {
  if (!HasEightBit(bytes, n) || LooksLikeUtf8(bytes, n)) {
    sink->eightBit = sink->eightBit || HasEightBit(bytes, n);
    SinkBytes(sink, bytes, n);
    return;
  }
  sink->eightBit = true;
  const char* host = HostCharset();
  SinkConverted(sink, strcasecmp(host, "UTF-8") == 0 ? "ISO-8859-1" : host, bytes, n);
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
