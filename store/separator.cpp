// Copy of an article between separator lines, with the read-back rule (see
// separator.h).
#include "store/separator.h"

#include <cstring>

#include "store/records.h"

namespace {

const size_t COPY_CHUNK = 64 * 1024;
unsigned char CopyBuffer[COPY_CHUNK];

}  // namespace

// The first LF and the 0x01 bytes after it are found with memchr: the check
// runs over every byte a compaction copies.
void CheckSeparatedPiece(SeparatedCheck* check, const unsigned char* bytes, size_t count) {
  if (count == 0) return;
  if (!check->started && bytes[0] == 0x01) check->broken = true;
  check->started = true;
  check->last = bytes[count - 1];
  size_t i = 0;
  if (!check->seenLineEnd) {
    const void* lf = memchr(bytes, '\n', count);
    if (lf == nullptr) return;
    check->seenLineEnd = true;
    i = static_cast<size_t>(static_cast<const unsigned char*>(lf) - bytes) + 1;
  }
  while (i < count && !check->broken) {
    if (bytes[i] == 0x01) {
      if (++check->run == 4) check->broken = true;
      i++;
      continue;
    }
    check->run = 0;
    const void* hit = memchr(bytes + i, 0x01, count - i);
    if (hit == nullptr) break;
    i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - bytes);
  }
}

bool ReadsBackWhole(const SeparatedCheck* check) {
  return check->started && check->seenLineEnd && !check->broken && check->last != 0x01;
}

int CopySeparated(DosFile* in, DosFile* out, int64_t length) {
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
