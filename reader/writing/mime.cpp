// MIME attachment parts: part headers, content type by signature and base64.
#include "reader/writing/mime.h"

#include <cstdio>
#include <cstring>

#include "reader/writing/utf8.h"
#include "store/charset.h"
#include "store/transfer.h"

namespace {

struct TypeSignature {
  const char* type;
  const unsigned char* bytes;
  size_t length;
};

const unsigned char GIF[] = {'G', 'I', 'F'};
const unsigned char JPEG[] = {0xFF, 0xD8, 0xFF};
const unsigned char MPEG[] = {0x00, 0x00, 0x01, 0xB3};
const unsigned char POSTSCRIPT[] = {'%', '!'};

// Checked in this order; the first that matches gives the type.
const TypeSignature TYPE_TABLE[] = {
    {"image/gif", GIF, sizeof GIF},
    {"image/jpeg", JPEG, sizeof JPEG},
    {"video/mpeg", MPEG, sizeof MPEG},
    {"application/postscript", POSTSCRIPT, sizeof POSTSCRIPT},
};

enum {
  GROUPS_PER_LINE = 18,
  LINE_BYTES = GROUPS_PER_LINE * 3,  // 54 input bytes make one full line
  LINES_PER_CHUNK = 128,
  CHUNK_BYTES = LINE_BYTES * LINES_PER_CHUNK,  // whole lines per read
  OUTPUT_BYTES = (GROUPS_PER_LINE * 4 + 2) * LINES_PER_CHUNK,
};

// Four characters for up to three bytes; missing bytes give '='.
char* EncodeGroup(const unsigned char* in, size_t count, char* out) {
  unsigned b1 = in[0], b2 = count > 1 ? in[1] : 0, b3 = count > 2 ? in[2] : 0;
  *out++ = kBase64Alphabet[b1 >> 2];
  *out++ = kBase64Alphabet[((b1 & 0x03) << 4) | (b2 >> 4)];
  *out++ = count > 1 ? kBase64Alphabet[((b2 & 0x0F) << 2) | (b3 >> 6)] : '=';
  *out++ = count > 2 ? kBase64Alphabet[b3 & 0x3F] : '=';
  return out;
}

// Encodes count bytes (whole lines, then at most one shorter last line) into out.
size_t EncodeLines(const unsigned char* in, size_t count, char* out) {
  char* start = out;
  while (count > 0) {
    size_t line = count < size_t{LINE_BYTES} ? count : size_t{LINE_BYTES};
    for (size_t i = 0; i < line; i += 3) out = EncodeGroup(in + i, line - i, out);
    *out++ = '\r';
    *out++ = '\n';
    in += line;
    count -= line;
  }
  return static_cast<size_t>(out - start);
}

const size_t NAME_LIMIT = 1024;  // bytes of a file name taken for name*=

// Characters an extended parameter value carries as they are.
bool IsParameterChar(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return c != 0 && strchr("!#$&+-.^_`|~", c) != nullptr;
}

// Writes "; key*=UTF-8''<percent-encoded name>" when name holds non-ASCII
// characters; nothing otherwise.
void WriteExtendedParameter(DosFile* out, const char* key, const char* name) {
  size_t n = strlen(name);
  if (!HasEightBit(name, n)) return;
  TextBuffer utf8;
  TextToUtf8(name, n < NAME_LIMIT ? n : NAME_LIMIT, &utf8);
  DosPrintf(out, "; %s*=UTF-8''", key);
  for (size_t i = 0; i < utf8.length; i++) {
    unsigned char c = static_cast<unsigned char>(utf8.data[i]);
    if (IsParameterChar(c))
      DosPutc(c, out);
    else
      DosPrintf(out, "%%%02X", c);
  }
  TextFree(&utf8);
}

// The name for the quoted parameters: as AttachmentName gives it, with each
// non-ASCII character replaced by '_' (the full name goes in name*=).
void AsciiName(const char* path, char* out, size_t size) {
  AttachmentName(path, out, size);
  size_t n = strlen(out);
  bool utf8 = LooksLikeUtf8(out, n);
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (utf8 && (c & 0xC0) == 0x80) continue;  // the rest of a UTF-8 character
    out[used++] = c >= 0x80 ? '_' : static_cast<char>(c);
  }
  out[used] = '\0';
}

}  // namespace

size_t EncodeBase64(const unsigned char* in, size_t count, char* out) {
  char* start = out;
  for (size_t i = 0; i < count; i += 3) out = EncodeGroup(in + i, count - i, out);
  return static_cast<size_t>(out - start);
}

const char* ContentTypeOf(DosFile* input) {
  unsigned char head[4];
  size_t got = DosRead(head, sizeof head, input);
  DosSeek(input, 0, SEEK_SET);
  for (const TypeSignature& entry : TYPE_TABLE) {
    if (got >= entry.length && memcmp(head, entry.bytes, entry.length) == 0) return entry.type;
  }
  return "application/octet-stream";
}

void WriteBase64(DosFile* input, DosFile* output) {
  static unsigned char chunk[CHUNK_BYTES];
  static char encoded[OUTPUT_BYTES];
  for (;;) {
    size_t got = DosRead(chunk, sizeof chunk, input);
    if (got > 0) DosWrite(encoded, EncodeLines(chunk, got, encoded), output);
    if (got < sizeof chunk) return;  // the end of the input, or a read error
  }
}

const char* AttachmentBaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  const char* colon = strrchr(name, ':');
  return colon ? colon + 1 : name;
}

void AttachmentName(const char* path, char* out, size_t size) {
  const char* name = AttachmentBaseName(path);
  size_t n = 0;
  for (const char* p = name; *p; p++) {
    if (*p == '\r' || *p == '\n') continue;
    bool escape = *p == '"' || *p == '\\';
    if (n + (escape ? 2 : 1) >= size) break;
    if (escape) out[n++] = '\\';
    out[n++] = *p;
  }
  out[n] = '\0';
}

int WriteAttachmentPart(DosFile* input, const char* path, DosFile* output) {
  char name[512];
  AsciiName(path, name, sizeof name);
  const char* full = AttachmentBaseName(path);
  DosPrintf(output, "Content-Type: %s", ContentTypeOf(input));
  WriteExtendedParameter(output, "name", full);
  DosPrintf(output, "; name=\"%s\"\r\n", name);
  DosPuts("Content-Transfer-Encoding: base64\r\n", output);
  DosPuts("Content-Disposition: inline", output);
  WriteExtendedParameter(output, "filename", full);
  DosPrintf(output, "; filename=\"%s\"\r\n\r\n", name);
  WriteBase64(input, output);
  DosPuts("\r\n", output);
  return 0;
}

namespace {

enum { HEAD_SIZE = 16 };  // the start of a line held back until it is known

// Copying one article as a message: the start of the current line is held in
// head until it is known to be, or not to be, a quoted ">From " line.
struct MessageCopy {
  DosFile* out;
  char head[HEAD_SIZE];
  size_t headLength;
  bool atLineStart;  // holding the start of a line in head
  bool envelope;     // inside the first line, a mailbox's "From " line
  bool mailbox;      // the article came from a mailbox: ">From " is quoting
};

// The head is known: in a mailbox's message a ">...>From " line loses one
// '>'; any other line goes as it is.
void ReleaseHead(MessageCopy* c) {
  bool quoted =
      c->mailbox && c->headLength >= 6 && c->head[0] == '>' && memcmp(c->head + c->headLength - 5, "From ", 5) == 0;
  DosWrite(c->head + (quoted ? 1 : 0), c->headLength - (quoted ? 1 : 0), c->out);
  c->headLength = 0;
  c->atLineStart = false;
}

// True while head could still grow into ">...>From ".
bool HeadUndecided(const MessageCopy* c) {
  size_t quotes = 0;
  while (quotes < c->headLength && c->head[quotes] == '>') quotes++;
  if (quotes == 0 || c->headLength == HEAD_SIZE) return false;
  size_t rest = c->headLength - quotes;
  return rest < 5 && memcmp(c->head + quotes, "From ", rest) == 0;
}

void CopyMessageByte(MessageCopy* c, char byte) {
  if (c->envelope) {
    c->envelope = byte != '\n';
    return;
  }
  if (c->atLineStart) {
    c->head[c->headLength++] = byte;
    if (byte == '\n' || !HeadUndecided(c)) ReleaseHead(c);
  } else {
    DosPutc(byte, c->out);
  }
  if (byte == '\n') c->atLineStart = true;
}

}  // namespace

int CopyMessageAlone(DosFile* input, int64_t length, DosFile* output) {
  MessageCopy c = {output, {}, 0, true, false, false};
  static char chunk[16384];
  int64_t left = length;
  bool first = true;
  while (left > 0) {
    size_t want = left < static_cast<int64_t>(sizeof chunk) ? static_cast<size_t>(left) : sizeof chunk;
    size_t got = DosRead(chunk, want, input);
    if (got == 0) break;
    if (first) c.envelope = c.mailbox = got >= 5 && memcmp(chunk, "From ", 5) == 0;
    first = false;
    for (size_t i = 0; i < got; i++) CopyMessageByte(&c, chunk[i]);
    left -= static_cast<int64_t>(got);
  }
  if (c.headLength > 0) ReleaseHead(&c);
  return left == 0 && DosError(input) == 0 ? 0 : -1;
}
