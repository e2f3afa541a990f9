// Where an article starts in the plain spool formats, for both programs: a
// mail message at an envelope line ("From ", a sender, usually a date) that
// header lines follow, a news article at a "Path: " line that header lines
// follow, and the "#! rnews N" lines of news batches. A body line that merely
// begins with "From " or "Path: " starts nothing.
#pragma once

#include <cstddef>
#include <cstdint>

enum { START_LOOK_AHEAD = 512 };  // bytes from a line start that decide

enum StartFormat { START_MAILBOX, START_BARE_NEWS };

// True when an article starts at bytes[0], the start of a line. n counts the
// bytes there (up to START_LOOK_AHEAD are looked at; fewer only at the end).
bool ArticleStartsHere(const char* bytes, size_t n, int format);

// True when bytes[0 ..] begins a header line ("Name:", the name of printable
// characters without blanks).
bool IsHeaderLine(const char* bytes, size_t n);

// The length of the "#! rnews N" line at bytes[0], its LF included, with N in
// *count; 0 when no such line stands there whole.
size_t RnewsBatchLine(const char* bytes, size_t n, int64_t* count);
