// An article as a reader shows it: the MIME structure walked line by line,
// its header lines with encoded words decoded, its text parts decoded from
// quoted-printable or base64 and converted to Latin-1, multipart/alternative
// reduced to its plain part (or its HTML part when it has no plain one),
// nested multiparts and attached messages in order, every other part as one
// line naming it, and mboxrd's ">From " quoting undone. Also writes one part's
// decoded bytes to a file. Memory use beyond the display text does not depend
// on the article's size.
#pragma once

#include <cstdint>

#include "kit/dos.h"
#include "store/textbuffer.h"

enum { MIME_MAX_PARTS = 64 };
enum MimeEncoding { MIME_IDENTITY, MIME_QUOTED, MIME_BASE64 };

// One leaf part of an article (a part that is not itself a multipart or an
// attached message). Offsets are relative to the article's first byte.
struct MimePart {
  int number;        // 1-based, in the article's order
  char type[64];     // lower case, "text/plain" when the part names none
  char name[80];     // its file name in Latin-1, or ""
  char charset[48];  // as declared, or ""
  MimeEncoding encoding;
  int64_t bodyOffset;   // the part's body: first byte
  int64_t bodyLength;   // bytes up to the line end before the next boundary
  int64_t decodedSize;  // bytes after the transfer decoding
  bool shown;           // its text is part of the display text
};

struct MimeView {
  TextBuffer text;  // header lines, an empty line, the decoded body (CR LF)
  MimePart parts[MIME_MAX_PARTS];
  int partCount = 0;         // parts recorded (at most MIME_MAX_PARTS)
  int64_t headerLength = 0;  // raw header bytes: after the empty line and any that follow
  bool html = false;         // the text shown holds an HTML part
  bool unquoteFrom = false;
};

// Decodes the article of length bytes at in's position into view. Set
// view->text.limit (0: none) and view->unquoteFrom before the call; earlier
// contents of view->text are freed. Returns 0, or -1 when the article could
// not be read completely (what was read is decoded).
int DecodeArticle(DosFile* in, int64_t length, MimeView* view);

// Writes the decoded bytes of part (recorded by DecodeArticle for the article
// at articleOffset in in) to out. 0, or -1 when a read or write failed.
int WritePartBody(DosFile* in, int64_t articleOffset, const MimeView* view, const MimePart* part, DosFile* out);

// The line naming a part in the display text, without line end:
// "[Part 2: photo.jpg, image/jpeg, 48213 bytes]".
void DescribePart(const MimePart* part, char* out, size_t size);

void FreeMimeView(MimeView* view);

// Writes the body of the article of length bytes at in's position as the
// user read it (decoded, parts named) into out in the host's charset: first
// the attribution line (or none), then every line with the prefix before it.
// 0, or -1 when the article could not be read completely.
int QuoteDecodedArticle(DosFile* in, int64_t length, const char* attribution, const char* prefix, bool unquoteFrom,
                        DosFile* out);
