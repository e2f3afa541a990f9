// Fuzz target: header values with encoded words, raw 8-bit text and folding,
// into a growing text and into a fixed buffer that must not overflow.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/mimewords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  TextBuffer out;
  DecodeHeaderText(text.data(), text.size(), &out);
  TextFree(&out);
  char fixed[128];
  std::string value = text.substr(0, text.find('\0'));
  if (DecodeHeaderValue(value.c_str(), fixed, sizeof fixed) >= sizeof fixed || strlen(fixed) >= sizeof fixed) abort();
  return 0;
}
