// The MIME walk of one article (see mimeparts.h).
//
// Sections: reading lines; header values; the walk's state; showing text;
// leaf parts; headers; boundaries; the walk; writing one part.
#include "store/mimeparts.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>

#include "kit/mem.h"
#include "store/charset.h"
#include "store/entities.h"
#include "store/mimewords.h"
#include "store/transfer.h"

namespace {

// ---- Reading lines ---------------------------------------------------------

enum { READ_SIZE = 4096 };  // the walk's working memory stays a few kilobytes

// Pieces of lines from length bytes of a stream: a whole line (LF included)
// when it fits the buffer, else pieces of it.
struct LineReader {
  DosFile* in = nullptr;
  int64_t due = 0;     // bytes still to read from the stream
  int64_t offset = 0;  // offset of the next piece from the first byte
  char buffer[READ_SIZE];
  size_t start = 0, end = 0;
  bool failed = false;
};

void Refill(LineReader* r) {
  if (r->start > 0) {
    memmove(r->buffer, r->buffer + r->start, r->end - r->start);
    r->end -= r->start;
    r->start = 0;
  }
  size_t room = READ_SIZE - r->end;
  if (r->due >= 0 && int64_t(room) > r->due) room = size_t(r->due);
  if (room == 0) return;
  size_t got = DosRead(r->buffer + r->end, room, r->in);
  if (got < room) {
    r->failed = r->due > 0 && int64_t(got) < r->due;
    r->due = 0;
  } else if (r->due > 0) {
    r->due -= int64_t(got);
  }
  r->end += got;
}

// The next piece, or false at the end. *whole: the piece ends with LF (or the input).
bool NextPiece(LineReader* r, const char** piece, size_t* n) {
  const char* lf = static_cast<const char*>(memchr(r->buffer + r->start, '\n', r->end - r->start));
  if (!lf && r->due != 0) {
    Refill(r);
    lf = static_cast<const char*>(memchr(r->buffer + r->start, '\n', r->end - r->start));
  }
  if (r->start == r->end) return false;
  size_t length = lf ? size_t(lf - (r->buffer + r->start)) + 1 : r->end - r->start;
  *piece = r->buffer + r->start;
  *n = length;
  r->start += length;
  r->offset += int64_t(length);
  return true;
}

bool IsBlankLine(const char* p, size_t n) {
  return (n == 1 && p[0] == '\n') || (n == 2 && p[0] == '\r' && p[1] == '\n');
}

// mboxrd writes a body line ">From " with one more '>' than it had.
bool IsQuotedFrom(const char* p, size_t n) {
  size_t i = 0;
  while (i < n && p[i] == '>') i++;
  return i > 0 && n - i >= 5 && memcmp(p + i, "From ", 5) == 0;
}

// ---- Header values ---------------------------------------------------------

bool StartsWithKey(const char* text, size_t n, const char* key) {
  size_t k = strlen(key);
  return n >= k && strncasecmp(text, key, k) == 0;
}

void CopyLower(char* out, size_t size, const char* in, size_t n) {
  size_t k = 0;
  for (size_t i = 0; i < n && k + 1 < size; i++) {
    char c = in[i];
    out[k++] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  out[k] = '\0';
}

// The first token of a header value (its type or encoding), lower case.
void FirstToken(const char* value, char* out, size_t size) {
  while (*value == ' ' || *value == '\t') value++;
  size_t n = strcspn(value, "; \t\r\n(");
  CopyLower(out, size, value, n);
}

// A percent-encoded RFC 2231 value "charset'language'text" in Latin-1.
void DecodeExtendedValue(const char* value, char* out, size_t size) {
  const char* quote1 = strchr(value, '\'');
  const char* quote2 = quote1 ? strchr(quote1 + 1, '\'') : nullptr;
  char charset[48] = "";
  const char* text = value;
  if (quote2) {
    CopyLower(charset, sizeof charset, value, size_t(quote1 - value));
    text = quote2 + 1;
  }
  TextBuffer bytes, latin;
  for (const char* p = text; *p; p++) {
    unsigned hex;
    if (p[0] == '%' && p[1] && p[2] && sscanf(p + 1, "%2x", &hex) == 1) {
      TextAppendChar(&bytes, char(hex));
      p += 2;
    } else {
      TextAppendChar(&bytes, *p);
    }
  }
  if (bytes.length) ConvertToLatin1(charset, bytes.data, bytes.length, false, &latin);
  snprintf(out, size, "%s", latin.data ? latin.data : "");
  TextFree(&bytes);
  TextFree(&latin);
}

// A parameter of a header value ("boundary", "charset", "name"...), quotes
// removed; RFC 2231 extended values ("name*=utf-8''a%20b") are decoded and
// "name*0=" continuations take their first piece. False when absent.
bool FindParameter(const char* value, const char* key, char* out, size_t size) {
  size_t k = strlen(key);
  for (const char* p = strchr(value, ';'); p; p = strchr(p + 1, ';')) {
    const char* name = p + 1;
    while (*name == ' ' || *name == '\t' || *name == '\r' || *name == '\n') name++;
    if (strncasecmp(name, key, k) != 0) continue;
    const char* rest = name + k;
    bool extended = false;
    if (rest[0] == '*' && rest[1] == '0') rest += 2;
    if (rest[0] == '*') {
      extended = true;
      rest++;
    }
    while (*rest == ' ' || *rest == '\t') rest++;
    if (*rest != '=') continue;
    rest++;
    while (*rest == ' ' || *rest == '\t') rest++;
    char raw[256];
    size_t n = 0;
    if (*rest == '"') {
      for (rest++; *rest && *rest != '"' && n + 1 < sizeof raw; rest++) {
        if (*rest == '\\' && rest[1]) rest++;
        raw[n++] = *rest;
      }
    } else {
      for (; *rest && !strchr("; \t\r\n", *rest) && n + 1 < sizeof raw; rest++) raw[n++] = *rest;
    }
    raw[n] = '\0';
    if (extended)
      DecodeExtendedValue(raw, out, size);
    else
      DecodeHeaderValue(raw, out, size);
    return true;
  }
  return false;
}

// ---- The walk's state -------------------------------------------------------

enum { MAX_DEPTH = 8, HEADER_CAP = 16384, BOUNDARY_SIZE = 80 };
enum LevelKind { LEVEL_MIXED, LEVEL_ALTERNATIVE, LEVEL_DIGEST };
enum Shown { SHOWN_NOTHING, SHOWN_HTML, SHOWN_PLAIN };
enum Section { SECTION_HEADER, SECTION_BODY, SECTION_SKIP };

// One open multipart.
struct Level {
  char boundary[BOUNDARY_SIZE];
  size_t boundaryLength;
  LevelKind kind;
  bool suppressed;  // nothing inside it is shown (an alternative already shown)
  Shown shown;      // for an alternative: what it shows so far
  size_t mark;      // for an alternative: the text's length before its rich part
};

// What a part's header says.
struct PartHeader {
  char type[64];
  char charset[48];
  char name[80];
  char boundary[BOUNDARY_SIZE];
  MimeEncoding encoding;
  bool attachment;
};

// The leaf part being read.
struct Leaf {
  bool active = false;
  MimePart* part = nullptr;  // its record, or nullptr past MIME_MAX_PARTS
  MimeEncoding encoding = MIME_IDENTITY;
  char charset[48] = "";
  bool show = false;
  bool html = false;
  Base64State base64;
  int64_t decoded = 0;  // bytes decoded so far, the pending line end excluded
  int64_t lineEnd = 0;  // decoded bytes of the last line end (dropped before a boundary)
  TextBuffer carry;     // bytes of an incomplete character or reference
  bool lastCR = false;  // the last byte shown was CR (for LF-only decoded text)
};

struct Walk {
  MimeView* view = nullptr;
  Level levels[MAX_DEPTH] = {};
  int depth = 0;
  Section section = SECTION_HEADER;
  bool showHeader = true;     // the header being read goes onto the screen
  bool topHeader = true;      // it is the article's own header
  bool extendHeader = false;  // empty lines after the top header count to it
  PartHeader header = {};
  TextBuffer logical;       // the header line being read, folding included
  bool logicalRaw = false;  // it went over HEADER_CAP and was shown as it came
  int nextNumber = 1;
  Leaf leaf;
  size_t lastLineEnd = 0;  // bytes of the previous raw line's line end
  TextBuffer scratch;
};

void ResetHeader(Walk* w, const char* type) {
  memset(&w->header, 0, sizeof w->header);
  snprintf(w->header.type, sizeof w->header.type, "%s", type);
  w->header.encoding = MIME_IDENTITY;
}

bool Suppressed(const Walk* w) { return w->depth > 0 && w->levels[w->depth - 1].suppressed; }

// ---- Showing text -----------------------------------------------------------

TextBuffer* Out(Walk* w) { return &w->view->text; }

void EndLine(Walk* w) {
  TextBuffer* t = Out(w);
  if (t->length > 0 && t->data[t->length - 1] != '\n') TextAppend(t, "\r\n", 2);
}

// Latin-1 text onto the screen: NULs as blanks (they would end the line),
// LF-only line ends of decoded text as CR LF, references decoded in HTML.
void Emit(Walk* w, const char* text, size_t n, bool html, bool fixLineEnds) {
  TextBuffer* t = Out(w);
  if (!html && n > 0) {
    // Runs without NUL (and without LF when line ends are fixed) go in whole.
    while (n > 0) {
      size_t run = 0;
      while (run < n && text[run] != '\0' && !(fixLineEnds && text[run] == '\n')) run++;
      if (run > 0) {
        TextAppend(t, text, run);
        w->leaf.lastCR = text[run - 1] == '\r';
      }
      if (run == n) return;
      char c = text[run] == '\0' ? ' ' : '\n';
      if (c == '\n' && !w->leaf.lastCR) TextAppendChar(t, '\r');
      TextAppendChar(t, c);
      w->leaf.lastCR = false;
      text += run + 1;
      n -= run + 1;
    }
    return;
  }
  for (size_t i = 0; i < n; i++) {
    char c = text[i];
    if (html && c == '&') {
      size_t used = DecodeEntity(text + i, n - i, t);
      if (used > 0) {
        i += used - 1;
        continue;
      }
    }
    if (c == '\0') c = ' ';
    if (fixLineEnds && c == '\n' && !w->leaf.lastCR) TextAppendChar(t, '\r');
    w->leaf.lastCR = c == '\r';
    TextAppendChar(t, c);
  }
}

// A reference that may continue in the next piece: the bytes from its '&' on.
size_t OpenReferenceAt(const char* text, size_t n) {
  for (size_t back = 1; back <= 11 && back <= n; back++) {
    char c = text[n - back];
    if (c == ';' || c == ' ' || c == '\n' || c == '<') return n;
    if (c == '&') return n - back;
  }
  return n;
}

// Decoded bytes of the leaf, in its charset, onto the screen.
void ShowBytes(Walk* w, const char* bytes, size_t n, bool final) {
  Leaf* leaf = &w->leaf;
  TextAppend(&leaf->carry, bytes, n);
  if (leaf->carry.length == 0) return;
  TextTruncate(&w->scratch, 0);
  size_t used = leaf->encoding == MIME_IDENTITY && leaf->charset[0] == '\0'
                    ? ConvertToLatin1(nullptr, leaf->carry.data, leaf->carry.length, false, &w->scratch)
                    : ConvertToLatin1(leaf->charset, leaf->carry.data, leaf->carry.length, !final, &w->scratch);
  // Keep what is not converted yet; in HTML also a reference cut at the end.
  TextBuffer rest;
  TextAppend(&rest, leaf->carry.data + used, leaf->carry.length - used);
  size_t emit = w->scratch.length;
  if (leaf->html && !final && rest.length == 0) emit = OpenReferenceAt(w->scratch.data ? w->scratch.data : "", emit);
  Emit(w, w->scratch.data, emit, leaf->html, leaf->encoding != MIME_IDENTITY);
  TextTruncate(&leaf->carry, 0);
  if (emit < w->scratch.length) TextAppend(&leaf->carry, w->scratch.data + emit, w->scratch.length - emit);
  TextAppend(&leaf->carry, rest.data, rest.length);
  TextFree(&rest);
  // A reference held back is already Latin-1: it is shown as it is at the end.
  if (final && leaf->carry.length) {
    Emit(w, leaf->carry.data, leaf->carry.length, false, false);
    TextTruncate(&leaf->carry, 0);
  }
}

// ---- Leaf parts -------------------------------------------------------------

// Whether the new text part of this type is shown, by the alternative rules.
bool ShowInAlternative(Walk* w, bool html) {
  Level* level = &w->levels[w->depth - 1];
  if (level->kind != LEVEL_ALTERNATIVE) return true;
  if (!html) {
    if (level->shown == SHOWN_PLAIN) return false;
    if (level->shown == SHOWN_HTML) TextTruncate(Out(w), level->mark);
    level->shown = SHOWN_PLAIN;
    return true;
  }
  if (level->shown != SHOWN_NOTHING) return false;
  level->mark = Out(w)->length;
  level->shown = SHOWN_HTML;
  return true;
}

void StartLeaf(Walk* w, int64_t bodyOffset) {
  Leaf* leaf = &w->leaf;
  TextFree(&leaf->carry);
  *leaf = Leaf{};
  leaf->active = true;
  leaf->encoding = w->header.encoding;
  snprintf(leaf->charset, sizeof leaf->charset, "%s", w->header.charset);
  bool plain = strcmp(w->header.type, "text/plain") == 0;
  bool html = strcmp(w->header.type, "text/html") == 0;
  bool inAlternative = w->depth > 0 && w->levels[w->depth - 1].kind == LEVEL_ALTERNATIVE;
  bool listed = !Suppressed(w) && !inAlternative;
  if ((plain || html) && !w->header.attachment && !Suppressed(w))
    leaf->show = w->depth == 0 || ShowInAlternative(w, html);
  if (leaf->show) {
    listed = false;
    leaf->html = html;
    if (html) w->view->html = true;
    EndLine(w);
  }
  MimeView* view = w->view;
  int number = w->nextNumber++;
  if (view->partCount < MIME_MAX_PARTS) {
    MimePart* part = &view->parts[view->partCount++];
    memset(part, 0, sizeof *part);
    part->number = number;
    snprintf(part->type, sizeof part->type, "%s", w->header.type);
    snprintf(part->name, sizeof part->name, "%s", w->header.name);
    snprintf(part->charset, sizeof part->charset, "%s", w->header.charset);
    part->encoding = w->header.encoding;
    part->bodyOffset = bodyOffset;
    part->shown = leaf->show;
    leaf->part = part;
  }
  // A part only listed gets its line when its size is known, at its end.
  if (!listed && leaf->part) leaf->part->decodedSize = -1;
}

void FeedLeaf(Walk* w, const char* line, size_t n) {
  Leaf* leaf = &w->leaf;
  // Once the display text is full only the part's size is still wanted.
  bool show = leaf->show && !Out(w)->cut;
  char decoded[READ_SIZE + 2];
  const char* bytes = decoded;
  size_t d;
  size_t lineEnd = 0;
  if (leaf->encoding == MIME_BASE64) {
    d = show ? DecodeBase64(&leaf->base64, line, n, reinterpret_cast<unsigned char*>(decoded))
             : Base64Length(&leaf->base64, line, n);
  } else if (leaf->encoding == MIME_QUOTED) {
    d = DecodeQuotedLine(line, n, decoded);
    if (d >= 2 && decoded[d - 1] == '\n' && line[n - 1] == '\n') lineEnd = 2;
  } else {
    bytes = line;
    d = n;
    if (n > 0 && line[n - 1] == '\n') lineEnd = (n > 1 && line[n - 2] == '\r') ? 2 : 1;
  }
  leaf->decoded += leaf->lineEnd + int64_t(d - lineEnd);
  leaf->lineEnd = int64_t(lineEnd);
  if (show) ShowBytes(w, bytes, d, false);
}

void EndLeaf(Walk* w, int64_t bodyEnd) {
  Leaf* leaf = &w->leaf;
  if (!leaf->active) return;
  if (leaf->show) ShowBytes(w, "", 0, true);
  MimePart* part = leaf->part;
  if (part) {
    bool listed = part->decodedSize != -1;
    part->bodyLength = bodyEnd > part->bodyOffset ? bodyEnd - part->bodyOffset : 0;
    part->decodedSize = leaf->decoded;
    if (listed) {
      char line[200];
      DescribePart(part, line, sizeof line);
      EndLine(w);
      TextAppend(Out(w), line, strlen(line));
      TextAppend(Out(w), "\r\n", 2);
    }
  }
  TextFree(&leaf->carry);
  leaf->active = false;
}

// ---- Headers ----------------------------------------------------------------

void ReadPartField(Walk* w, const char* text, size_t n) {
  PartHeader* h = &w->header;
  if (StartsWithKey(text, n, "content-type:")) {
    FirstToken(text + 13, h->type, sizeof h->type);
    if (!strchr(h->type, '/')) snprintf(h->type, sizeof h->type, "text/plain");
    FindParameter(text, "charset", h->charset, sizeof h->charset);
    FindParameter(text, "boundary", h->boundary, sizeof h->boundary);
    if (h->name[0] == '\0') FindParameter(text, "name", h->name, sizeof h->name);
  } else if (StartsWithKey(text, n, "content-transfer-encoding:")) {
    char token[32];
    FirstToken(text + 26, token, sizeof token);
    h->encoding = strcmp(token, "base64") == 0             ? MIME_BASE64
                  : strcmp(token, "quoted-printable") == 0 ? MIME_QUOTED
                                                           : MIME_IDENTITY;
  } else if (StartsWithKey(text, n, "content-disposition:")) {
    char token[32];
    FirstToken(text + 20, token, sizeof token);
    h->attachment = strcmp(token, "attachment") == 0;
    FindParameter(text, "filename", h->name, sizeof h->name);
  }
}

// A header line shown: as it is when nothing in it needs decoding, else its
// name and its decoded value on one line.
void ShowField(Walk* w, const char* text, size_t n) {
  bool plain = true;
  for (size_t i = 0; i < n && plain; i++)
    plain = static_cast<unsigned char>(text[i]) < 0x80 && !(text[i] == '=' && i + 1 < n && text[i + 1] == '?');
  if (plain) {
    Emit(w, text, n, false, false);
    return;
  }
  const char* colon = static_cast<const char*>(memchr(text, ':', n));
  size_t nameLength = colon ? size_t(colon - text) + 1 : 0;
  TextAppend(Out(w), text, nameLength);
  size_t valueEnd = n;
  while (valueEnd > nameLength && (text[valueEnd - 1] == '\r' || text[valueEnd - 1] == '\n')) valueEnd--;
  TextTruncate(&w->scratch, 0);
  DecodeHeaderText(text + nameLength, valueEnd - nameLength, &w->scratch);
  Emit(w, w->scratch.data, w->scratch.length, false, false);
  TextAppend(Out(w), "\r\n", 2);
}

void EndField(Walk* w) {
  if (w->logical.length == 0) return;
  ReadPartField(w, w->logical.data, w->logical.length);
  if (w->showHeader && !w->logicalRaw) ShowField(w, w->logical.data, w->logical.length);
  TextTruncate(&w->logical, 0);
  w->logicalRaw = false;
}

void HeaderPiece(Walk* w, const char* p, size_t n, bool lineStart) {
  if (lineStart && n > 0 && p[0] != ' ' && p[0] != '\t') EndField(w);
  if (w->logicalRaw) {
    if (w->showHeader) Emit(w, p, n, false, false);
    return;
  }
  TextAppend(&w->logical, p, n);
  if (w->logical.length > HEADER_CAP) {
    // A header this long is shown as it stands, without decoding.
    if (w->showHeader) Emit(w, w->logical.data, w->logical.length, false, false);
    w->logicalRaw = true;
  }
}

void PushLevel(Walk* w) {
  const char* subtype = w->header.type + strlen("multipart/");
  Level* parent = w->depth > 0 ? &w->levels[w->depth - 1] : nullptr;
  Level* level = &w->levels[w->depth++];
  memset(level, 0, sizeof *level);
  snprintf(level->boundary, sizeof level->boundary, "%s", w->header.boundary);
  level->boundaryLength = strlen(level->boundary);
  level->kind = strcmp(subtype, "alternative") == 0 ? LEVEL_ALTERNATIVE
                : strcmp(subtype, "digest") == 0    ? LEVEL_DIGEST
                                                    : LEVEL_MIXED;
  level->suppressed = parent && parent->suppressed;
  if (parent && parent->kind == LEVEL_ALTERNATIVE && !parent->suppressed) {
    // A multipart inside an alternative is its rich form.
    if (parent->shown != SHOWN_NOTHING) {
      level->suppressed = true;
    } else {
      parent->mark = Out(w)->length;
      parent->shown = SHOWN_HTML;
    }
  }
}

// The empty line after a header: what follows is decided by its type.
void EndHeader(Walk* w, const char* line, size_t n, int64_t bodyOffset) {
  EndField(w);
  if (w->showHeader) Emit(w, line, n, false, false);
  if (w->topHeader) {
    w->view->headerLength = bodyOffset;
    w->extendHeader = true;
  }
  w->topHeader = false;
  bool multipart = strncmp(w->header.type, "multipart/", 10) == 0 && w->header.boundary[0] != '\0';
  if (multipart && w->depth < MAX_DEPTH) {
    PushLevel(w);
    w->section = SECTION_SKIP;
    return;
  }
  if (strcmp(w->header.type, "message/rfc822") == 0 && w->header.encoding == MIME_IDENTITY) {
    // An attached message: its header and body follow in order.
    w->showHeader = !Suppressed(w);
    if (w->showHeader) {
      EndLine(w);
      TextAppend(Out(w), "\r\n", 2);
    }
    ResetHeader(w, "text/plain");
    w->section = SECTION_HEADER;
    return;
  }
  StartLeaf(w, bodyOffset);
  w->section = SECTION_BODY;
}

// ---- Boundaries -------------------------------------------------------------

// The level whose boundary line this is (-1: none); *close for "--b--".
int BoundaryLevel(const Walk* w, const char* p, size_t n, bool* close) {
  if (n < 3 || p[0] != '-' || p[1] != '-') return -1;
  for (int k = w->depth - 1; k >= 0; k--) {
    const Level* level = &w->levels[k];
    size_t b = level->boundaryLength;
    if (n < 2 + b || memcmp(p + 2, level->boundary, b) != 0) continue;
    size_t i = 2 + b;
    *close = n >= i + 2 && p[i] == '-' && p[i + 1] == '-';
    if (*close) i += 2;
    while (i < n && (p[i] == ' ' || p[i] == '\t' || p[i] == '\r' || p[i] == '\n')) i++;
    if (i == n) return k;
  }
  return -1;
}

void CloseLevel(Walk* w) { w->depth--; }

void AtBoundary(Walk* w, int k, bool close, int64_t lineOffset) {
  EndLeaf(w, lineOffset - int64_t(w->lastLineEnd));
  if (w->section == SECTION_HEADER) EndField(w);
  while (w->depth > k + 1) CloseLevel(w);
  if (close) {
    CloseLevel(w);
    w->section = SECTION_SKIP;
    return;
  }
  w->section = SECTION_HEADER;
  w->showHeader = false;
  ResetHeader(w, w->levels[k].kind == LEVEL_DIGEST ? "message/rfc822" : "text/plain");
}

// ---- The walk ---------------------------------------------------------------

void WalkPiece(Walk* w, const char* p, size_t n, bool lineStart, int64_t offset) {
  if (lineStart && w->depth > 0) {
    bool close = false;
    int k = BoundaryLevel(w, p, n, &close);
    if (k >= 0) {
      AtBoundary(w, k, close, offset);
      return;
    }
  }
  if (w->section == SECTION_HEADER) {
    if (lineStart && IsBlankLine(p, n))
      EndHeader(w, p, n, offset + int64_t(n));
    else
      HeaderPiece(w, p, n, lineStart);
    return;
  }
  if (w->extendHeader) {
    if (lineStart && IsBlankLine(p, n))
      w->view->headerLength = offset + int64_t(n);
    else
      w->extendHeader = false;
  }
  if (w->section == SECTION_BODY && w->leaf.active) {
    if (lineStart && w->view->unquoteFrom && IsQuotedFrom(p, n)) {
      p++;
      n--;
    }
    FeedLeaf(w, p, n);
  }
}

}  // namespace

int DecodeArticle(DosFile* in, int64_t length, MimeView* view) {
  TextFree(&view->text);
  view->partCount = 0;
  view->headerLength = 0;
  view->html = false;
  Walk* w = new (MemAlloc(sizeof(Walk))) Walk();
  w->view = view;
  ResetHeader(w, "text/plain");
  LineReader* reader = new (MemAlloc(sizeof(LineReader))) LineReader();
  reader->in = in;
  reader->due = length;
  const char* piece;
  size_t n;
  bool lineStart = true;
  for (;;) {
    int64_t offset = reader->offset;
    if (!NextPiece(reader, &piece, &n)) break;
    WalkPiece(w, piece, n, lineStart, offset);
    lineStart = piece[n - 1] == '\n';
    if (lineStart)
      w->lastLineEnd = (n > 1 && piece[n - 2] == '\r') ? 2 : 1;
    else
      w->lastLineEnd = 0;
  }
  if (w->section == SECTION_HEADER) EndField(w);
  EndLeaf(w, reader->offset);
  int result = reader->failed ? -1 : 0;
  TextFree(&w->logical);
  TextFree(&w->scratch);
  MemFree(reader);
  w->~Walk();
  MemFree(w);
  return result;
}

// ---- Writing one part -------------------------------------------------------

int WritePartBody(DosFile* in, int64_t articleOffset, const MimeView* view, const MimePart* part, DosFile* out) {
  if (DosSeek(in, long(articleOffset + part->bodyOffset), SEEK_SET) != 0) return -1;
  LineReader* reader = new (MemAlloc(sizeof(LineReader))) LineReader();
  reader->in = in;
  reader->due = part->bodyLength;
  Base64State state;
  static char decoded[READ_SIZE + 2];
  const char* piece;
  size_t n;
  bool lineStart = true, failed = false;
  while (!failed && NextPiece(reader, &piece, &n)) {
    if (lineStart && view->unquoteFrom && IsQuotedFrom(piece, n)) {
      piece++;
      n--;
    }
    lineStart = piece[n - 1] == '\n';
    size_t d = n;
    const char* bytes = piece;
    if (part->encoding == MIME_BASE64) {
      d = DecodeBase64(&state, piece, n, reinterpret_cast<unsigned char*>(decoded));
      bytes = decoded;
    } else if (part->encoding == MIME_QUOTED) {
      d = DecodeQuotedLine(piece, n, decoded);
      bytes = decoded;
    }
    if (d > 0 && DosWrite(bytes, d, out) != d) failed = true;
  }
  failed = failed || reader->failed;
  MemFree(reader);
  return failed ? -1 : 0;
}

void DescribePart(const MimePart* part, char* out, size_t size) {
  if (part->name[0])
    snprintf(out, size, "[Part %d: %s, %s, %lld bytes]", part->number, part->name, part->type,
             static_cast<long long>(part->decodedSize));
  else
    snprintf(out, size, "[Part %d: %s, %lld bytes]", part->number, part->type,
             static_cast<long long>(part->decodedSize));
}

void FreeMimeView(MimeView* view) {
  TextFree(&view->text);
  view->partCount = 0;
}

namespace {

// Where the decoded body starts: after the first empty line and the empty
// lines that follow it.
size_t BodyStart(const TextBuffer* text) {
  const char* p = text->data;
  if (!p) return 0;
  const char* blank = strstr(p, "\n\r\n");
  if (!blank) return text->length;
  p = blank + 3;
  while (*p == '\r' || *p == '\n') p++;
  return size_t(p - text->data);
}

void WriteHostLine(const char* prefix, const char* line, size_t n, TextBuffer* host, DosFile* out) {
  TextTruncate(host, 0);
  if (prefix) ConvertFromLatin1(HostCharset(), prefix, strlen(prefix), host);
  ConvertFromLatin1(HostCharset(), line, n, host);
  if (host->length) DosWrite(host->data, host->length, out);
}

}  // namespace

int QuoteDecodedArticle(DosFile* in, int64_t length, const char* attribution, const char* prefix, bool unquoteFrom,
                        DosFile* out) {
  MimeView* view = new (MemAlloc(sizeof(MimeView))) MimeView();
  view->unquoteFrom = unquoteFrom;
  int r = DecodeArticle(in, length, view);
  TextBuffer host;
  if (attribution) {
    WriteHostLine(nullptr, attribution, strlen(attribution), &host, out);
    DosWrite("\r\n", 2, out);
  }
  const char* text = view->text.data ? view->text.data : "";
  for (size_t at = BodyStart(&view->text); at < view->text.length;) {
    const char* lf = static_cast<const char*>(memchr(text + at, '\n', view->text.length - at));
    size_t n = lf ? size_t(lf - (text + at)) + 1 : view->text.length - at;
    WriteHostLine(prefix, text + at, n, &host, out);
    at += n;
  }
  TextFree(&host);
  FreeMimeView(view);
  view->~MimeView();
  MemFree(view);
  return r;
}
