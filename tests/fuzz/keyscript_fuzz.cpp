// Fuzz target: the key-script reader.
#include <string>
#include <vector>

#include "kit/screen/keyscript.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<ScriptEntry> entries;
  std::string error;
  if (ParseKeyScript(reinterpret_cast<const char*>(data), size, &entries, &error) != 0 && error.empty())
    abort();  // a refused script always says why
  return 0;
}
