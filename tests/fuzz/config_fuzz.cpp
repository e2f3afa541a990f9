// Fuzz target: the configuration reader on a whole file, every lookup the
// programs make, and the number conversion on its own.
#include <cstring>
#include <string>

#include "kit/config.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::WriteHostFile("_dat/tvk.cfg", std::string(reinterpret_cast<const char*>(data), size));
  if (ConfigLoad("c:\\_dat\\tvk.cfg") == 0) {
    for (const char* key : {"user", "host", "spool", "folder", "prefix", "editor", "a", ""}) {
      const char* text = ConfigString("TVK", key, nullptr);
      if (text) (void)strlen(text);
      (void)ConfigNumber("TVK", key, 7);
      (void)ConfigString("ALIAS", key, "");
    }
  }
  ConfigRelease();
  std::string text(reinterpret_cast<const char*>(data), size);
  int number;
  (void)ConfigConvertNumber(text.c_str(), &number);
  return 0;
}
