// The news index incoming.idx: one line "N %08ld <group name>" CR LF per news
// group of a news file in separator format, with the offset of the group's
// first article. Written by the reader's save and the indexer's compression,
// read by the indexer.
#pragma once

#include <cstdint>

#include "kit/dos.h"

// Lines are read up to this many characters; a longer line's rest is skipped.
// A line shorter than NEWS_INDEX_LINE_MIN characters (its line end included)
// ends the index.
enum { NEWS_INDEX_LINE_SIZE = 256, NEWS_INDEX_LINE_MIN = 12 };

struct NewsIndexEntry {
  char letter;     // 'N' for a news group; other letters are unknown entries
  int64_t offset;  // INT64_MAX for a negative offset, which names no article
  char name[NEWS_INDEX_LINE_SIZE];
};

// Writes one entry with an explicit CR LF (the stream is binary). 0, or -1.
int WriteNewsIndexEntry(DosFile* stream, int64_t offset, const char* name);

// Reads the next entry. A line ends at LF, CR LF or a lone CR, so a group
// name never holds either byte. 1 with entry; 0 at the end of the index (end
// of file, or a short line).
int ReadNewsIndexEntry(DosFile* stream, NewsIndexEntry* entry);
