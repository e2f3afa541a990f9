// Header helpers shared by both programs: subject and author of an article,
// the display name of an address, reply prefixes, the same-thread test and the
// raw or quoted copy of an article's bytes.
#pragma once

#include <cstdint>

#include "kit/dos.h"

enum { HEADER_TEXT_SIZE = 128 };  // buffers of ReadHeaders and ExtractName

// Fills subject and author (128-byte buffers) from the header of the article at
// the stream's position, reading no further than limit bytes from there (the
// article's end; -1 for no limit). recipientMode takes "To: " then
// "Newsgroups: " instead of "From: ".
void ReadHeaders(DosFile* stream, char* subject, char* author, bool recipientMode, int64_t limit = -1);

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
