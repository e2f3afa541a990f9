// Line-end conversion of a spool file that came with LF-only line ends: the
// file is copied with CR LF through incoming.unx, which replaces it whole.
#include "indexer/lineends.h"

#include <cstdio>
#include <cstring>

#include "indexer/exit.h"
#include "indexer/spool.h"
#include "indexer/write.h"
#include "kit/mem.h"
#include "store/names.h"

namespace {

enum { CONVERT_CHUNK = 64 * 1024 };

// Writes the block with every LF that has no CR before it turned into CR LF
// (a CR LF already there stays as it is). previous is the byte before the
// block; converted has room for twice the block.
void WriteCrLfBlock(DosFile* out, const char* block, size_t n, char previous, char* converted) {
  size_t used = 0;
  for (size_t i = 0; i < n; i++) {
    if (block[i] == '\n' && (i > 0 ? block[i - 1] : previous) != '\r') converted[used++] = '\r';
    converted[used++] = block[i];
  }
  DosWrite(converted, used, out);
}

// Copies in to out converting line ends; the last line gets a line end too.
// 0, -1 on a read error, -2 on a write error.
int CopyConvertingLineEnds(DosFile* in, DosFile* out) {
  char* block = static_cast<char*>(MemAlloc(3 * CONVERT_CHUNK));
  char previous = 0, last = '\n';
  size_t n;
  int result = 0;
  while (result == 0 && (n = DosRead(block, CONVERT_CHUNK, in)) > 0) {
    WriteCrLfBlock(out, block, n, previous, block + CONVERT_CHUNK);
    if (DosError(out)) result = -2;
    previous = last = block[n - 1];
  }
  MemFree(block);
  if (result == 0 && DosError(in)) return -1;
  if (result == 0 && last != '\n') DosWrite(last == '\r' ? "\n" : "\r\n", last == '\r' ? 1 : 2, out);
  return DosError(out) ? -2 : result;
}

// True when an LF without CR before it stands in block[0 .. n); previous is
// the byte before the block.
bool HoldsLfOnly(const char* block, size_t n, char previous) {
  for (const char* p = block; (p = static_cast<const char*>(memchr(p, '\n', n - static_cast<size_t>(p - block))));) {
    if ((p > block ? p[-1] : previous) != '\r') return true;
    p++;
  }
  return false;
}

}  // namespace

int ConvertLineEnds(DosFile* stream, const char* path) {
  ReplacementFile out = {};
  if (BeginSpoolReplacement(&out, path + strlen(Indexer.spoolDirectory), kUnixMailTemp) != 0) {
    DosClose(stream);
    fprintf(stderr, "\r\nCannot create %s\r\n", out.temp);
    IndexerExit("Line ends could not be converted; the spool file is unchanged.", -1);
  }
  DosRewind(stream);
  int copied = CopyConvertingLineEnds(stream, out.file);
  DosClose(stream);
  const char* failure = nullptr;
  if (copied == -1) {
    fprintf(stderr, "\r\nError reading %s\r\n", path);
    failure = "";
  } else if (FinishReplacement(&out) != 0 || copied != 0) {
    fprintf(stderr, "\r\nError writing %s\r\n", out.temp);
    failure = "";
  } else if (CommitReplacement(&out) != 0) {
    fprintf(stderr, "\r\nCannot replace %s\r\n", path);
    failure = "";
  }
  if (failure) {
    AbandonReplacement(&out);
    IndexerExit("Line ends could not be converted; the spool file is unchanged.", -1);
  }
  return 0;
}

// From the byte before from on, so that an LF at from is judged by its CR.
bool HasLfOnlyLine(DosFile* stream, int64_t from) {
  int64_t at = from > 0 ? from - 1 : 0;
  if (DosSeek(stream, at, SEEK_SET) != 0) return false;
  char* block = static_cast<char*>(MemAlloc(CONVERT_CHUNK));
  char previous = at > 0 ? '\r' : 0;  // a file's first line may be an empty LF-only one
  bool found = false;
  size_t n;
  while (!found && (n = DosRead(block, CONVERT_CHUNK, stream)) > 0) {
    found = HoldsLfOnly(block, n, previous);
    previous = block[n - 1];
  }
  MemFree(block);
  return found;
}
