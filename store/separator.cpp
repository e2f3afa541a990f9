// Copy of an article between separator lines, with the read-back rule (see
// separator.h).
#include "store/separator.h"

#include "store/records.h"

namespace {

const size_t COPY_CHUNK = 64 * 1024;
unsigned char CopyBuffer[COPY_CHUNK];

}  // namespace

void CheckSeparatedPiece(SeparatedCheck* check, const unsigned char* bytes, size_t count)
{
  if (count > 0 && !check->started && bytes[0] == 0x01) check->broken = true;
  if (count > 0) check->started = true;
  for (size_t i = 0; i < count && !check->broken; i++) {
    if (!check->seenLineEnd) {
      check->seenLineEnd = bytes[i] == '\n';
      continue;
    }
    check->run = bytes[i] == 0x01 ? check->run + 1 : 0;
    if (check->run == 4) check->broken = true;
  }
  if (count > 0) check->last = bytes[count - 1];
}

bool ReadsBackWhole(const SeparatedCheck* check)
{
  return check->started && check->seenLineEnd && !check->broken && check->last != 0x01;
}

int CopySeparated(DosFile* in, DosFile* out, int64_t length)
{
  SeparatedCheck check = {};
  if (DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH) return -2;
  while (length > 0) {
    size_t want = length < static_cast<int64_t>(COPY_CHUNK) ? static_cast<size_t>(length) : COPY_CHUNK;
    size_t got = DosRead(CopyBuffer, want, in);
    if (got != want) return -1;
    CheckSeparatedPiece(&check, CopyBuffer, got);
    if (DosWrite(CopyBuffer, got, out) != got) return -2;
    length -= static_cast<int64_t>(got);
  }
  if (DosWrite(kSeparator, SEPARATOR_LENGTH, out) != SEPARATOR_LENGTH) return -2;
  return ReadsBackWhole(&check) ? 0 : 1;
}
