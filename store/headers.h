// Header helpers shared by both programs: subject and author of an article,
// the display name of an address, reply prefixes, the same-thread test and the
// raw or quoted copy of an article's bytes.
#pragma once

#include <cstdint>

#include "kit/dos.h"

enum { HEADER_TEXT_SIZE = 128 };  // buffers of ReadHeaders and ExtractName

// The walk over an article's header that every reader of subjects and authors
// uses. It is fed the header piece by piece, as a line reader returns them (a
// piece holds at most one line and ends with its LF unless the line goes on),
// and fills subject and author with the raw values of the first Subject and
// From headers (To, then Newsgroups, in recipient mode) that are not empty.
// Folded values are unfolded: a line end and the blanks after it become one
// blank. The blank after the colon may be missing. The subject loses its
// leading and trailing blanks; the author keeps the blanks after the first.
// Both are then decoded as a reader shows them (encoded words, raw UTF-8, in
// Latin-1) and cut to HEADER_TEXT_SIZE - 1 characters, so that the index, the
// rules and every comparison with an index see the same text. The first
// piece of a line must hold at least its first 16 bytes (or the whole line);
// where later pieces are cut does not change the result.
enum HeaderField { HEADER_FIELD_NONE, HEADER_FIELD_SUBJECT, HEADER_FIELD_AUTHOR };

enum { HEADER_RAW_SIZE = 1024 };  // a value as it stands, before decoding

struct HeaderWalk {
  char* subject;  // HEADER_TEXT_SIZE bytes each, filled by FinishHeaderWalk
  char* author;
  bool recipientMode;
  bool subjectOnly;                    // the author is not wanted: the walk ends once the subject is complete
  bool lineStart;                      // the next piece begins a line
  bool lineOver;                       // the rest of the current line adds nothing
  bool skipBlanks;                     // the blanks that begin a folded line are being dropped
  bool ended;                          // the empty line that ends the header was seen
  bool done;                           // the walk takes no more pieces
  int open;                            // HeaderField of the header the current line belongs to
  size_t subjectLength, authorLength;  // characters kept
  size_t pending;                      // blanks written after the kept characters, kept only when text follows
  // The values as they stand, unfolded; last, as the start of a walk clears
  // only the fields above them.
  char rawSubject[HEADER_RAW_SIZE];
  char rawAuthor[HEADER_RAW_SIZE];
};

void StartHeaderWalk(HeaderWalk* walk, char* subject, char* author, bool recipientMode);
// Takes one piece. False once the walk needs no more: at the empty line that
// ends the header, or at a line start when both values are complete.
bool HeaderWalkPiece(HeaderWalk* walk, const char* piece, size_t n);
// Whether a piece of n bytes that starts a line is the empty line ending the header.
bool IsHeaderEnd(const char* piece, size_t n);
// HeaderWalkPiece for the pieces that cannot change a value, taken without
// a call: a header line whose first letter begins no key, and the rest of a
// line that adds to no value. Every walk is fed through it.
inline bool HeaderWalkTake(HeaderWalk* walk, const char* piece, size_t n) {
  if (walk->done || n == 0 || walk->open != HEADER_FIELD_NONE) return HeaderWalkPiece(walk, piece, n);
  if (walk->lineStart) {
    char c = piece[0];
    if (c != ' ' && c != '\t') {                 // a folded line adds to no value here
      char first = static_cast<char>(c | 0x20);  // lower case for letters
      bool key = first == 's' || (walk->recipientMode ? first == 't' || first == 'n' : first == 'f');
      bool complete = walk->subjectLength > 0 && (walk->authorLength > 0 || walk->subjectOnly);
      if (key || c == '\r' || c == '\n' || complete) return HeaderWalkPiece(walk, piece, n);
    }
    walk->lineOver = walk->skipBlanks = false;
  }
  walk->lineStart = piece[n - 1] == '\n';
  return true;
}
// True when both values are complete unless the next line continues the
// last header: a reader may look at the next line's first byte to decide.
bool HeaderWalkAwaitsFold(const HeaderWalk* walk);
// Decodes both values into the two texts; an empty author becomes
// "(unknown)", an empty subject "(no subject)".
void FinishHeaderWalk(HeaderWalk* walk);

// Fills subject and author (128-byte buffers) from the header of the article at
// the stream's position, reading no further than limit bytes from there (the
// article's end; -1 for no limit). recipientMode takes "To: " then
// "Newsgroups: " instead of "From: ".
void ReadHeaders(DosFile* stream, char* subject, char* author, bool recipientMode, int64_t limit = -1);

// The same from bytes in memory: bytes[0 .. count) are the article's first
// count bytes (all of them when whole is set). True when the result is the
// one ReadHeaders gives on the whole article; false when the walk ran past
// the bytes of an article that goes on (the caller reads the stream then).
// Without an author buffer only the subject is taken, as ReadHeaders takes it.
bool ReadHeadersFrom(const char* bytes, size_t count, bool whole, char* subject, char* author, bool recipientMode);

// Display name of an address value, in a static buffer the next call overwrites.
const char* ExtractName(const char* value);

// Position in subject after leading white space and "re:" prefixes.
const char* SkipReplyPrefix(const char* subject);

// 0 when both subjects belong to the same thread, nonzero otherwise.
int SubjectCompare(const char* a, const char* b);

// Copies length bytes (all to the end when negative) from in's position to out;
// with a prefix, whole lines each starting with the prefix. 0, or -1 when a
// write failed. copied (optional) receives the bytes read from in.
int CopyArticle(DosFile* in, DosFile* out, int64_t length, const char* prefix, int64_t* copied = nullptr);
