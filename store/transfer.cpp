// Base64 and quoted-printable decoding (see transfer.h).
#include "store/transfer.h"

const char kBase64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

namespace {

// The alphabet turned around: the value of each character, or -1.
struct Base64Values {
  // Signed, so that -1 stays distinct from the values 0 to 63.
  signed char value[256];
  Base64Values() {
    for (int i = 0; i < 256; i++) value[i] = -1;
    // Stops before the alphabet's closing NUL, which therefore keeps -1 and is skipped like other
    // foreign bytes.
    for (int i = 0; i < 64; i++) value[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<signed char>(i);
  }
};

const Base64Values kValues;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "=XY" at in[i] (the caller checked that two bytes follow) as a byte, or -1.
int HexByte(const char* in, size_t i) {
  int high = HexValue(in[i + 1]), low = HexValue(in[i + 2]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

}  // namespace

// Collects four 6-bit values into 24 bits and writes them as three bytes. A group may span two
// calls, so pieces can be cut anywhere as long as the same state is passed in order.
size_t DecodeBase64(Base64State* state, const char* in, size_t n, unsigned char* out) {
  size_t written = 0;
  for (size_t i = 0; i < n; i++) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c == '=') {
      // Padding ends a group: the whole bytes pending are written. Decoding
      // goes on after it, as some writers join encoded pieces.
      if (state->count == 2) out[written++] = static_cast<unsigned char>(state->bits >> 4);
      // Two characters hold 12 bits: one byte and 4 spare bits. "TQ==" gives 19 * 64 + 16 = 1232,
      // and 1232 >> 4 is 77, 'M'. Three hold 18 bits: two bytes and 2 spare.
      if (state->count == 3) {
        out[written++] = static_cast<unsigned char>(state->bits >> 10);
        out[written++] = static_cast<unsigned char>(state->bits >> 2);
      }
      state->bits = 0;
      // With the count at zero, the second '=' of a pair writes nothing.
      state->count = 0;
      continue;
    }
    int v = kValues.value[c];
    if (v < 0) continue;
    state->bits = (state->bits << 6) | static_cast<unsigned>(v);
    if (++state->count < 4) continue;
    out[written++] = static_cast<unsigned char>(state->bits >> 16);
    out[written++] = static_cast<unsigned char>(state->bits >> 8);
    out[written++] = static_cast<unsigned char>(state->bits);
    state->bits = 0;
    state->count = 0;
  }
  return written;
}

size_t Base64Length(Base64State* state, const char* in, size_t n) {
  size_t end = n;
  while (end > 0 && (in[end - 1] == '\n' || in[end - 1] == '\r' || in[end - 1] == ' ' || in[end - 1] == '\t')) end--;
  bool padded = false;
  while (end > 0 && in[end - 1] == '=') {
    end--;
    padded = true;
  }
  // Characters left over from the line before count first, as groups run across line ends. A lone
  // "TQ==" leaves two characters, no full group and one byte for the padding.
  size_t count = size_t(state->count) + end;
  size_t length = count / 4 * 3;
  size_t rest = count % 4;
  if (padded) {
    length += rest == 2 ? 1 : rest == 3 ? 2 : 0;
    rest = 0;
  }
  // The pending bits are not needed for a length; only their number is kept.
  state->count = int(rest);
  // Clearing the bits means this state must not be shared with a DecodeBase64 run in progress.
  state->bits = 0;
  return length;
}

size_t DecodeQuotedLine(const char* in, size_t n, char* out) {
  bool hardEnd = n > 0 && in[n - 1] == '\n';
  size_t end = n;
  while (end > 0 && (in[end - 1] == '\n' || in[end - 1] == '\r')) end--;
  while (end > 0 && (in[end - 1] == ' ' || in[end - 1] == '\t')) end--;
  // Tested after the blanks are trimmed, so "= " before the line end is still a soft break.
  // Trimming also precedes decoding, so a blank written as "=20" survives.
  bool soft = end > 0 && in[end - 1] == '=';
  if (soft) end--;
  size_t written = 0;
  for (size_t i = 0; i < end; i++) {
    // Both digits must lie before end; a cut-off "=4" is copied as it stands.
    int byte = in[i] == '=' && i + 2 < end ? HexByte(in, i) : -1;
    if (byte >= 0) {
      out[written++] = static_cast<char>(byte);
      i += 2;
    } else {
      out[written++] = in[i];
    }
  }
  if (hardEnd && !soft) {
    out[written++] = '\r';
    out[written++] = '\n';
  }
  return written;
}

size_t DecodeQuotedWord(const char* in, size_t n, char* out) {
  size_t written = 0;
  for (size_t i = 0; i < n; i++) {
    int byte = in[i] == '=' && i + 2 < n ? HexByte(in, i) : -1;
    if (byte >= 0) {
      out[written++] = static_cast<char>(byte);
      i += 2;
    } else {
      // Only a literal '_' turns into a blank; "=5F" is decoded above and stays an underscore.
      out[written++] = in[i] == '_' ? ' ' : in[i];
    }
  }
  return written;
}
