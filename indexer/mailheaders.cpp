// An article's subject and author read by the shared header walk
// (store/headers.h), from the bytes already in the read window or through
// the stream; for mail with the To and Cc addresses matched against the
// action file's address rules.
#include "indexer/mailheaders.h"

#include <cstring>

#include "indexer/actions.h"
#include "kit/chars.h"
#include "store/headers.h"
#include "store/lines.h"

namespace {

// The shared header walk (store/headers.h) fed with the bytes already in the
// window, in the pieces ReadHeaders would read, so the article is not read a
// second time.

const size_t HEADER_PIECE = 254;

enum { MAIL_CHUNK = 255, ADDRESS_SIZE = 256 };

enum AddressState { BETWEEN_ADDRESSES, INSIDE_QUOTES, INSIDE_ADDRESS };

AddressState AddressParse = BETWEEN_ADDRESSES;

// Matches one address item [from, to) of a To header against the address rules.
bool MatchAddressItem(const char* from, const char* to) {
  const char* angle = static_cast<const char*>(memchr(from, '<', static_cast<size_t>(to - from)));
  if (angle) {
    from = angle + 1;
    for (const char* p = to; p > from; p--)
      if (p[-1] == '>') {
        to = p - 1;
        break;
      }
  }
  while (from < to && IsWhiteSpace(*from)) from++;
  while (to > from && IsWhiteSpace(to[-1])) to--;
  if (from == to) return false;
  char address[ADDRESS_SIZE];
  size_t n = static_cast<size_t>(to - from) < sizeof address ? static_cast<size_t>(to - from) : sizeof address - 1;
  memcpy(address, from, n);
  address[n] = '\0';
  return MatchAddressRules(address) != 0;
}

// The To key ("To:", the blank after it optional) that line starts with:
// the length to skip, or 0.
size_t ToKeyLength(const char* line, size_t n) {
  if (n < 3 || (line[0] | 0x20) != 't' || (line[1] | 0x20) != 'o' || line[2] != ':') return 0;
  return 3;
}

// The value after a header key: leading blanks and tabs skipped, trailing
// blanks, tabs, CR and LF cut, at most size - 1 characters, into out.
void TakeHeaderValue(char* out, size_t size, const char* value) {
  while (*value == ' ' || *value == '\t') value++;
  size_t n = strlen(value);
  while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t' || value[n - 1] == '\r' || value[n - 1] == '\n')) n--;
  if (n > size - 1) n = size - 1;
  memmove(out, value, n);
  out[n] = '\0';
}

// The mail header walk: subject and author through the shared walk, and the
// first To header's addresses (folded lines too) against the address rules.
struct MailHeaderWalk {
  HeaderWalk headers;
  bool toSeen;
  bool toOpen;  // the To header is in progress
  bool matched;
  bool lineStart;  // the next piece begins a line
};

void StartMailHeaders(MailHeaderWalk* walk, char* subject, char* author) {
  // Field by field: the header walk's value buffers need no clearing.
  walk->toSeen = walk->toOpen = walk->matched = false;
  StartHeaderWalk(&walk->headers, subject, author, false);
  walk->lineStart = true;
}

// The piece's bytes as the NUL-terminated text ParseAddresses takes.
void ParseAddressPiece(MailHeaderWalk* walk, bool fresh, const char* piece, size_t n) {
  char text[MAIL_CHUNK + 1];
  if (n > MAIL_CHUNK) n = MAIL_CHUNK;
  memcpy(text, piece, n);
  text[n] = '\0';
  if (fresh) TakeHeaderValue(text, sizeof text, text);
  walk->matched |= ParseAddresses(fresh, text);
}

// One piece of the header. False at the empty line that ends the header.
bool UseMailHeaderPiece(MailHeaderWalk* walk, const char* piece, size_t n) {
  bool start = walk->lineStart;
  if (start && IsHeaderEnd(piece, n)) return false;
  if (!walk->headers.done) HeaderWalkTake(&walk->headers, piece, n);
  walk->lineStart = piece[n - 1] == '\n';
  if (start && piece[0] != ' ' && piece[0] != '\t') {
    walk->toOpen = false;
    size_t k = walk->toSeen ? 0 : ToKeyLength(piece, n);
    if (k == 0) return true;
    walk->toSeen = walk->toOpen = true;
    ParseAddressPiece(walk, true, piece + k, n - k);
  } else if (walk->toOpen) {
    ParseAddressPiece(walk, false, piece, n);
  }
  return true;
}

bool FinishMailHeaders(MailHeaderWalk* walk) {
  FinishHeaderWalk(&walk->headers);
  bool headers = MatchHeaderRules(walk->headers.subject, walk->headers.author) != 0;
  return walk->matched || headers;
}

// Whether the piece can change the walk: most header lines (Received,
// DKIM-Signature and their folded lines) cannot, and are passed over here.
inline bool MayConcernMailWalk(const MailHeaderWalk* walk, const char* piece) {
  if (walk->toOpen || walk->headers.open != HEADER_FIELD_NONE) return true;
  if (!walk->lineStart) return false;
  char c = piece[0];
  if (c == ' ' || c == '\t') return false;  // folds a header that is not read
  if (c == '\r' || c == '\n') return true;
  char first = static_cast<char>(c | 0x20);  // lower case for letters
  if (first == 't' && !walk->toSeen) return true;
  return !walk->headers.done && (first == 's' || first == 'f');
}

}  // namespace

bool HeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author) {
  WindowPieces w;
  if (!StartWindowPieces(r, start, length, &w)) return false;
  HeaderWalk walk;
  StartHeaderWalk(&walk, subject, author, false);
  const char* p;
  size_t n;
  int next;
  while ((next = NextWindowPiece(&w, HEADER_PIECE, &p, &n)) > 0)
    if (!HeaderWalkTake(&walk, p, n)) break;
  if (next < 0) return false;
  FinishHeaderWalk(&walk);
  return true;
}

bool MailHeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author,
                           bool* matched) {
  WindowPieces w;
  if (!StartWindowPieces(r, start, length, &w)) return false;
  MailHeaderWalk walk;
  StartMailHeaders(&walk, subject, author);
  const char* p;
  size_t n;
  int next;
  while ((next = NextWindowPiece(&w, MAIL_CHUNK - 1, &p, &n)) > 0) {
    if (!MayConcernMailWalk(&walk, p)) {
      walk.lineStart = walk.headers.lineStart = p[n - 1] == '\n';
      continue;
    }
    if (!UseMailHeaderPiece(&walk, p, n)) break;
  }
  if (next < 0) return false;
  *matched = FinishMailHeaders(&walk);
  return true;
}

bool ParseAddresses(bool fresh, const char* text) {
  if (fresh) AddressParse = BETWEEN_ADDRESSES;
  bool matched = false;
  const char* p = text;
  for (;;) {
    if (AddressParse == BETWEEN_ADDRESSES) {
      while (IsWhiteSpace(*p)) p++;
      if (*p == '\0') return matched;
      if (*p == '"') {
        AddressParse = INSIDE_QUOTES;
        p++;
      } else {
        AddressParse = INSIDE_ADDRESS;
      }
    } else if (AddressParse == INSIDE_QUOTES) {
      while (*p != '\0' && *p != '"') p++;
      if (*p == '\0') return matched;
      AddressParse = BETWEEN_ADDRESSES;
      p++;
    } else {
      const char* itemEnd = p + strcspn(p, ",;");
      matched |= MatchAddressItem(p, itemEnd);
      if (*itemEnd == '\0') {
        AddressParse = BETWEEN_ADDRESSES;
        return matched;
      }
      p = itemEnd + 1;
    }
  }
}

bool ParseMailHeaders(DosFile* stream, char* subject, char* author, int64_t limit) {
  MailHeaderWalk walk;
  StartMailHeaders(&walk, subject, author);
  char line[MAIL_CHUNK + 1];
  int64_t due = limit;
  while (due > 0) {
    int size = due + 1 < MAIL_CHUNK ? static_cast<int>(due + 1) : MAIL_CHUNK;
    size_t n = ReadLinePiece(stream, line, size);
    if (n == 0 || !UseMailHeaderPiece(&walk, line, n)) break;
    due -= static_cast<int64_t>(n);
  }
  return FinishMailHeaders(&walk);
}
