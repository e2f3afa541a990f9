// Line pieces with their true length (see lines.h).
#include "store/lines.h"

#include <cstring>

// The piece's length comes from how far the stream moved: a piece without LF
// holds exactly the bytes taken, and one that ends a line lost at most the CR
// of a CR LF (text mode), which leaves its LF one byte before the raw end.
size_t ReadLinePiece(DosFile* stream, char* buf, int size) {
  int64_t before = DosTell(stream);
  if (DosGets(buf, size, stream) == nullptr) return 0;
  size_t taken = static_cast<size_t>(DosTell(stream) - before);
  if (taken >= 2 && buf[taken - 2] == '\n') return taken - 1;
  return taken;
}

void DiscardRestOfLine(DosFile* stream) {
  int c;
  do {
    c = DosGetc(stream);
  } while (c != '\n' && c != -1);
}
