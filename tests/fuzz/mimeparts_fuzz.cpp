// Fuzz target: the article walk. The input is an article; it is decoded with
// a display limit taken from its first byte, and every part it records is
// written out again, which must stay within the article.
#include <cstdlib>
#include <string>

#include "store/mimeparts.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::WriteHostFile("spool/article", text);
  DosFile* in = DosOpen("c:\\spool\\article", "rb");
  if (!in) return 0;
  MimeView view;
  view.text.limit = data[0] & 0x80 ? size_t(data[0] & 0x7F) * 16 : 0;
  view.unquoteFrom = data[0] & 1;
  DecodeArticle(in, int64_t(text.size()), &view);
  if (view.text.limit && view.text.length > view.text.limit) abort();
  for (int i = 0; i < view.partCount; i++) {
    const MimePart& part = view.parts[i];
    if (part.bodyOffset < 0 || part.bodyOffset + part.bodyLength > int64_t(text.size())) abort();
    DosFile* out = DosOpen("c:\\spool\\part", "wb");
    if (out) {
      WritePartBody(in, 0, &view, &part, out);
      DosClose(out);
    }
  }
  FreeMimeView(&view);
  DosClose(in);
  return 0;
}
