// The MIME transfer encodings: base64 (its alphabet is shared with the
// composer's encoder) and quoted-printable, decoded piece by piece so that a
// body of any size needs no more memory than one piece.
#pragma once

#include <cstddef>

extern const char kBase64Alphabet[65];

// Decoding state carried from one piece of a base64 body to the next.
struct Base64State {
  unsigned bits = 0;  // pending bits, most significant first
  int count = 0;      // number of pending 6-bit groups (0 to 3)
};

// Decodes in[0 .. n) into out (room for n * 3 / 4 + 3 bytes); characters
// outside the alphabet (line ends, blanks, garbage) are skipped. Returns the
// bytes written.
size_t DecodeBase64(Base64State* state, const char* in, size_t n, unsigned char* out);

// The number of bytes DecodeBase64 would write for one line in[0 .. n),
// without looking at each character: every character but the line end, the
// blanks at its end and the padding counts. Exact for base64 as mail
// programs write it (nothing else inside a line); a part's size for display.
size_t Base64Length(Base64State* state, const char* in, size_t n);

// Decodes one quoted-printable line in[0 .. n), its line end included when it
// has one, into out (room for n + 2 bytes). Trailing blanks are dropped; a
// line that ends with '=' is a soft break and gives no line end; a hard line
// end is written as CR LF. "=XY" with two hex digits gives that byte; any
// other '=' stays as it is. Returns the bytes written.
size_t DecodeQuotedLine(const char* in, size_t n, char* out);

// The encoded-word form of quoted-printable: '_' is a blank, no line ends.
size_t DecodeQuotedWord(const char* in, size_t n, char* out);
