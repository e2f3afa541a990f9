// MIME attachment parts: part headers, content type by signature and base64.
#include "reader/writing/mime.h"

#include <cstdio>
#include <cstring>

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
  LINE_BYTES = GROUPS_PER_LINE * 3,           // 54 input bytes make one full line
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

}  // namespace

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

void AttachmentName(const char* path, char* out, size_t size) {
  const char* name = path;
  for (const char* p = path; *p; p++) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  const char* colon = strrchr(name, ':');
  if (colon) name = colon + 1;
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
  AttachmentName(path, name, sizeof name);
  DosPrintf(output, "Content-Type: %s; name=\"%s\"\r\n", ContentTypeOf(input), name);
  DosPuts("Content-Transfer-Encoding: base64\r\n", output);
  DosPrintf(output, "Content-Disposition: inline; filename=\"%s\"\r\n\r\n", name);
  WriteBase64(input, output);
  DosPuts("\r\n", output);
  return 0;
}
