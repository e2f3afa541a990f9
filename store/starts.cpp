// Article starts in the plain spool formats (see starts.h).
#include "store/starts.h"

#include <cstring>

namespace {

enum { FIELD_NAME_LIMIT = 76 };

// The line after the one at bytes[0], or nullptr when it is not within n. A
// CR alone ends a line too, as in a file of CR-only line ends.
const char* NextLine(const char* bytes, size_t n, size_t* rest) {
  size_t look = n < static_cast<size_t>(START_LOOK_AHEAD) ? n : static_cast<size_t>(START_LOOK_AHEAD);
  const char* lf = static_cast<const char*>(memchr(bytes, '\n', look));
  size_t end = lf != nullptr ? static_cast<size_t>(lf - bytes) : look;
  const char* cr = static_cast<const char*>(memchr(bytes, '\r', end));
  if (cr != nullptr) end = static_cast<size_t>(cr - bytes);
  if (end >= look) return nullptr;
  if (bytes[end] == '\r' && end + 1 < look && bytes[end + 1] == '\n') end++;
  *rest = look - end - 1;
  return bytes + end + 1;
}

bool IsEnvelope(const char* bytes, size_t n) {
  // A sender right after "From ", not a blank or the line's end.
  return n > 5 && memcmp(bytes, "From ", 5) == 0 && bytes[5] != ' ' && bytes[5] != '\t' && bytes[5] != '\r' &&
         bytes[5] != '\n';
}

}  // namespace

bool IsHeaderLine(const char* bytes, size_t n) {
  for (size_t i = 0; i < n && i <= FIELD_NAME_LIMIT; i++) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == ':') return i > 0;
    if (c <= ' ' || c > '~') return false;
  }
  return false;
}

bool ArticleStartsHere(const char* bytes, size_t n, int format) {
  bool marked = format == START_MAILBOX ? IsEnvelope(bytes, n) : n > 6 && memcmp(bytes, "Path: ", 6) == 0;
  if (!marked) return false;
  size_t rest = 0;
  const char* next = NextLine(bytes, n, &rest);
  return next != nullptr && IsHeaderLine(next, rest);
}

size_t RnewsBatchLine(const char* bytes, size_t n, int64_t* count) {
  static const char kBatch[] = "#! rnews ";
  const size_t k = sizeof kBatch - 1;
  if (n <= k || memcmp(bytes, kBatch, k) != 0) return 0;
  size_t i = k;
  int64_t value = 0;
  for (; i < n && bytes[i] >= '0' && bytes[i] <= '9' && i < k + 12; i++) value = value * 10 + (bytes[i] - '0');
  if (i == k) return 0;
  while (i < n && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r')) i++;
  if (i >= n || bytes[i] != '\n' || value < 1) return 0;
  *count = value;
  return i + 1;
}
