// Line pieces with their true length (see lines.h).
#include "store/lines.h"

#include <cstring>

size_t ReadLinePiece(DosFile* stream, char* buf, int size)
{
  memset(buf, 0, static_cast<size_t>(size));
  if (DosGets(buf, size, stream) == nullptr) return 0;
  size_t room = static_cast<size_t>(size) - 1;
  const char* lf = static_cast<const char*>(memchr(buf, '\n', room));
  if (lf != nullptr) return static_cast<size_t>(lf - buf) + 1;
  if (!DosEof(stream)) return room;
  // The piece ran into the end of the file: its length is where the bytes stop.
  size_t n = room;
  while (n > 0 && buf[n - 1] == '\0') n--;
  return n;
}

void DiscardRestOfLine(DosFile* stream)
{
  int c;
  do {
    c = DosGetc(stream);
  } while (c != '\n' && c != -1);
}
