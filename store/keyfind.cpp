// Many key texts found in a value in one pass (see keyfind.h).
#include "store/keyfind.h"

#include <cstring>

#include "kit/mem.h"

namespace {

inline unsigned char LowerAscii(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Eight bytes at once: every byte from 'A' to 'Z' gets bit 0x20; bytes with
// the high bit set stay as they are.
inline uint64_t LowerEightAscii(uint64_t x)
{
  const uint64_t ones = 0x0101010101010101ull;
  uint64_t low7 = x & (0x7F * ones);
  uint64_t atLeastA = low7 + (0x80 - 'A') * ones;      // high bit: byte >= 'A'
  uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;    // high bit: byte > 'Z'
  uint64_t upper = atLeastA & ~aboveZ & ~x & (0x80 * ones);
  return x | (upper >> 2);
}

inline uint32_t StartHash(const unsigned char* s)
{
  uint32_t h = (s[0] * 0x10201u) ^ (s[1] * 0x151u) ^ (s[2] * 0x3Bu);
  return (h ^ (h >> 10)) & (KEY_START_HASH_SIZE - 1);
}

inline uint32_t PairAt(const unsigned char* s) { return s[0] | static_cast<uint32_t>(s[1]) << 8; }

inline bool StartsSomeKey(const KeyFinder& finder, const unsigned char* s)
{
  uint32_t pair = PairAt(s);
  return (finder.firstPairs[pair >> 6] >> (pair & 63)) & 1;
}

void FileKey(KeyFinder* finder, int32_t k)
{
  FinderKey* key = &finder->keys[k];
  int32_t* chain = &finder->shortKeys;
  const auto* text = reinterpret_cast<const unsigned char*>(key->text);
  if (key->length >= 3) {
    chain = &finder->starts[StartHash(text)];
    finder->firstPairs[PairAt(text) >> 6] |= 1ull << (PairAt(text) & 63);
  }
  key->sameStart = *chain;
  *chain = k;
}

void MakeReady(KeyFinder* finder)
{
  if (finder->ready) return;
  memset(finder->firstPairs, 0, sizeof finder->firstPairs);
  for (int32_t& start : finder->starts) start = -1;
  finder->shortKeys = -1;
  for (int32_t k = 0; k < finder->count; k++) FileKey(finder, k);
  finder->ready = true;
}

// False when found is full.
bool NoteFound(FinderKey* key, uint32_t call, int32_t* found, int* count, int capacity)
{
  if (key->foundIn == call) return true;
  if (*count == capacity) return false;
  key->foundIn = call;
  found[(*count)++] = key->id;
  return true;
}

}  // namespace

void KeyFinderInit(KeyFinder* finder, bool foldCase)
{
  memset(finder, 0, sizeof *finder);
  finder->foldCase = foldCase;
}

int KeyFinderReserve(KeyFinder* finder, int32_t count)
{
  if (count <= finder->capacity) return 0;
  void* grown = MemRealloc(finder->keys, sizeof(FinderKey) * static_cast<size_t>(count));
  if (grown == nullptr) return -1;
  finder->keys = static_cast<FinderKey*>(grown);
  finder->capacity = count;
  return 0;
}

int KeyFinderAdd(KeyFinder* finder, const char* key, int32_t id)
{
  if (finder->count == finder->capacity &&
      KeyFinderReserve(finder, finder->capacity > 0 ? finder->capacity * 2 : 16) != 0)
    return -1;
  auto length = static_cast<uint32_t>(strlen(key));
  finder->keys[finder->count++] = FinderKey{key, length, id, -1, 0};
  finder->ready = false;
  return 0;
}

void KeyFinderFree(KeyFinder* finder)
{
  MemFree(finder->keys);
  KeyFinderInit(finder, finder->foldCase);
}

void FoldAscii(const char* text, size_t length, char* out)
{
  size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    uint64_t eight;
    memcpy(&eight, text + i, 8);
    eight = LowerEightAscii(eight);
    memcpy(out + i, &eight, 8);
  }
  for (; i <= length; i++) out[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(text[i])));
}

// Values are short: finding the key's first byte with memchr and comparing
// the rest beats a general substring search with its set-up cost.
bool KeyOccurs(const char* text, size_t length, const char* key, size_t keyLength)
{
  if (keyLength == 0 || keyLength > length) return false;
  const char* p = text;
  const char* last = text + (length - keyLength);
  while (p <= last) {
    p = static_cast<const char*>(memchr(p, key[0], size_t(last - p) + 1));
    if (p == nullptr) return false;
    if (memcmp(p + 1, key + 1, keyLength - 1) == 0) return true;
    p++;
  }
  return false;
}

int KeyFinderFind(KeyFinder* finder, const char* text, size_t length, int32_t* found, int* count, int capacity)
{
  MakeReady(finder);
  if (++finder->calls == 0) {  // the stamps wrapped: none may look current
    for (int32_t k = 0; k < finder->count; k++) finder->keys[k].foundIn = 0;
    finder->calls = 1;
  }
  uint32_t call = finder->calls;
  for (int32_t k = finder->shortKeys; k >= 0; k = finder->keys[k].sameStart) {
    FinderKey* key = &finder->keys[k];
    if (KeyOccurs(text, length, key->text, key->length) && !NoteFound(key, call, found, count, capacity)) return -1;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  for (size_t i = 0; i + 3 <= length; i++) {
    if (!StartsSomeKey(*finder, s + i)) continue;
    for (int32_t k = finder->starts[StartHash(s + i)]; k >= 0; k = finder->keys[k].sameStart) {
      FinderKey* key = &finder->keys[k];
      if (key->length > length - i || memcmp(s + i, key->text, key->length) != 0) continue;
      if (!NoteFound(key, call, found, count, capacity)) return -1;
    }
  }
  return 0;
}
