// The read window over one spool file, filled by large sequential reads, and
// the article bounds found in it for each spool format (mailbox "From "
// lines, bare news "Path: " lines, separator lines); the window's bytes cut
// into the pieces a line reader would return, for the header walks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "indexer/exit.h"
#include "kit/dos.h"

const size_t READ_SIZE = 1 << 19;

// A window over one spool file, filled by large sequential reads and never
// past the size the run saw when it opened the file.
struct SpoolReader {
  DosFile* file;
  char* buf;
  int64_t base;          // file offset of buf[0]
  size_t length;         // bytes held
  int64_t limit;         // no byte at or beyond this offset is read
  const DosFile* owner;  // the spool stream whose file this is
  int64_t anchor;        // the current article's start, kept in the window when it fits
  int failure;           // READER_* once a seek or read failed: the window then ends
  char path[INDEXER_PATH_SIZE];
};

// How reading the spool file failed. The scanning stage does not end the run
// itself: the indexing stage does, when it reaches the article that failed.
enum ReaderFailure { READER_OK, READER_SEEK_FAILED, READER_READ_FAILED };

extern SpoolReader Reader;

enum SpoolFormat { FORMAT_MAILBOX, FORMAT_BARE_NEWS, FORMAT_SEPARATOR };

// Where one article ends and the next begins.
struct ArticleBounds {
  int64_t start;   // the article's first byte (after an rnews batch line)
  int64_t length;  // at least 1
  int64_t next;    // the next article's first byte, or -1 when the pass ends
  bool tail;       // no opening separator stands before the next article
};

// The article that starts at start (start < end). The search for the next
// article begins after the article's first line, so every length is at least 1;
// markers count only at the start of a line.
ArticleBounds FindNextArticle(SpoolReader* r, int64_t start, int64_t end, SpoolFormat format);

// The article's bytes in the window, cut into the pieces that a line reader
// of maxPiece bytes would return.
struct WindowPieces {
  const char* p;
  const char* end;
  bool whole;  // the window holds the article to its end
};

bool StartWindowPieces(const SpoolReader* r, int64_t start, int64_t length, WindowPieces* w);

// 1 with the next piece; 0 at the article's end; -1 when the window ends first.
int NextWindowPiece(WindowPieces* w, size_t maxPiece, const char** piece, size_t* n);
