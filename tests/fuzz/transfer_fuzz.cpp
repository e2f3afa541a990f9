// Fuzz target: base64 and quoted-printable decoding. The input is cut into
// pieces at its LF bytes, as the article walk hands them over, and every
// decoded piece must fit the room the decoders promise.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/transfer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* text = reinterpret_cast<const char*>(data);
  Base64State state, counted;
  std::vector<char> out(size + 8);
  for (size_t start = 0; start < size;) {
    const void* lf = memchr(text + start, '\n', size - start);
    size_t n = lf ? size_t(static_cast<const char*>(lf) - (text + start)) + 1 : size - start;
    if (DecodeBase64(&state, text + start, n, reinterpret_cast<unsigned char*>(out.data())) > n * 3 / 4 + 3) abort();
    if (Base64Length(&counted, text + start, n) > n * 3 / 4 + 3) abort();
    if (DecodeQuotedLine(text + start, n, out.data()) > n + 2) abort();
    if (DecodeQuotedWord(text + start, n, out.data()) > n) abort();
    start += n;
  }
  return 0;
}
