// Fuzz target: the BDF font loader on a whole file.
#include <memory>

#include "kit/screen/bdf.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto font = std::make_unique<BdfFont>();
  if (BdfParse(reinterpret_cast<const char*>(data), size, font.get()) == 0) {
    if (font->width < 1 || font->width > BDF_MAX_SIZE || font->height < 1 || font->height > BDF_MAX_SIZE) abort();
    if (font->glyphs < 1) abort();
  }
  return 0;
}
