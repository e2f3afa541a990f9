// Fuzz target: the key finder against a plain search. The first byte gives
// the number of keys; each key is a length byte and that many bytes; the rest
// is the text. Every occurrence the walk of the text reports, tuned to the
// text or not, and every key the one-value find finds must be what a plain
// search finds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "store/keyfind.h"

namespace {

using Occurrences = std::multiset<std::pair<intptr_t, size_t>>;

void Note(void* context, const void* owner, size_t at) {
  static_cast<Occurrences*>(context)->insert({reinterpret_cast<intptr_t>(owner), at});
}

// The keys the input names, and where its text begins.
size_t ReadKeys(const uint8_t* data, size_t size, std::vector<std::string>* keys) {
  size_t at = 1, count = 1 + data[0] % 24;
  while (keys->size() < count && at < size) {
    size_t length = 1 + data[at++] % 12;
    if (length > size - at) break;
    std::string key(reinterpret_cast<const char*>(data + at), length);
    for (char& c : key)
      if (c == '\0') c = 'a';  // keys are C strings
    keys->push_back(key);
    at += length;
  }
  return at;
}

Occurrences Plain(const std::vector<std::string>& keys, const std::string& text) {
  Occurrences all;
  for (size_t k = 0; k < keys.size(); k++)
    for (size_t at = text.find(keys[k]); at != std::string::npos; at = text.find(keys[k], at + 1))
      all.insert({intptr_t(k), at});
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::vector<std::string> keys;
  size_t start = ReadKeys(data, size, &keys);
  if (keys.empty()) return 0;
  std::vector<char> text(data + start, data + size);  // alone in its allocation, for ASan
  const std::string plainText(text.begin(), text.end());
  KeyFinder finder;
  KeyFinderInit(&finder, false);
  for (size_t k = 0; k < keys.size(); k++)
    if (KeyFinderAdd(&finder, keys[k].c_str(), reinterpret_cast<const void*>(intptr_t(k))) != 0) abort();
  const Occurrences expected = Plain(keys, plainText);
  for (bool tuned : {false, true}) {
    if (tuned && KeyFinderTune(&finder, text.data(), text.size()) != 0) abort();
    if (KeyFinderMakeReady(&finder) != 0) abort();
    Occurrences found;
    KeyFinderFindAll(&finder, text.data(), text.size(), Note, &found);
    if (found != expected) abort();
    std::vector<const void*> owners(keys.size());
    int count = 0;
    if (KeyFinderFind(&finder, text.data(), text.size(), owners.data(), &count, static_cast<int>(owners.size())) != 0)
      abort();
    std::set<intptr_t> foundKeys, expectedKeys;
    for (int i = 0; i < count; i++) foundKeys.insert(reinterpret_cast<intptr_t>(owners[size_t(i)]));
    for (const auto& occurrence : expected) expectedKeys.insert(occurrence.first);
    if (foundKeys != expectedKeys) abort();
  }
  KeyFinderFree(&finder);
  return 0;
}
