// Many key texts found in a value in one pass (see keyfind.h).
#include "store/keyfind.h"

#include <cstring>

#include "kit/chars.h"
#include "kit/mem.h"

namespace {

const int32_t kSmallSetStride = 4;
const int32_t kLargeSet = 4096;  // keys from which one piece each is filed

// Eight bytes at once: every byte from 'A' to 'Z' gets bit 0x20; bytes with
// the high bit set stay as they are.
inline uint64_t LowerEightAscii(uint64_t x) {
  const uint64_t ones = 0x0101010101010101ull;
  uint64_t low7 = x & (0x7F * ones);
  uint64_t atLeastA = low7 + (0x80 - 'A') * ones;    // high bit: byte >= 'A'
  uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;  // high bit: byte > 'Z'
  uint64_t upper = atLeastA & ~aboveZ & ~x & (0x80 * ones);
  return x | (upper >> 2);
}

// A 16-bit hash of three bytes, cheap enough to take at every tested
// position; its top ten bits pick the chain of pieces.
inline uint32_t PieceHash(const unsigned char* s) {
  uint32_t triple = s[0] | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16;
  return (triple * 0x9E3779B1u) >> 16;
}

inline bool PassesFilter(const KeyFinder& finder, uint32_t hash) {
  return (finder.filter[hash >> 6] >> (hash & 63)) & 1;
}

void FilePiece(KeyFinder* finder, int32_t* used, uint32_t k, uint32_t offset) {
  uint32_t hash = PieceHash(reinterpret_cast<const unsigned char*>(finder->keys[k].text) + offset);
  finder->filter[hash >> 6] |= 1ull << (hash & 63);
  int32_t* chain = &finder->starts[hash >> 6];
  finder->pieces[*used] = FinderPiece{k * static_cast<uint32_t>(finder->stride) + offset, *chain};
  *chain = (*used)++;
}

void ForgetTables(KeyFinder* finder) {
  MemFree(finder->pieces);
  MemFree(finder->shortKeys);
  finder->pieces = nullptr;
  finder->shortKeys = nullptr;
  finder->shortCount = 0;
  finder->ready = false;
}

// -1 when memory for the tables ran out.
int MakeReady(KeyFinder* finder) {
  if (finder->ready) return 0;
  ForgetTables(finder);
  finder->stride = finder->count < kLargeSet ? kSmallSetStride : 1;
  auto minimum = static_cast<uint32_t>(finder->stride) + 2;
  size_t shortKeys = 1, longKeys = 1;
  for (int32_t k = 0; k < finder->count; k++) (finder->keys[k].length < minimum ? shortKeys : longKeys)++;
  finder->pieces =
      static_cast<FinderPiece*>(MemAlloc(sizeof(FinderPiece) * longKeys * static_cast<size_t>(finder->stride)));
  finder->shortKeys = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * shortKeys));
  if (finder->pieces == nullptr || finder->shortKeys == nullptr) {
    ForgetTables(finder);
    return -1;
  }
  memset(finder->filter, 0, sizeof finder->filter);
  for (int32_t& start : finder->starts) start = -1;
  int32_t used = 0;
  for (int32_t k = 0; k < finder->count; k++) {
    if (finder->keys[k].length < minimum) {
      finder->shortKeys[finder->shortCount++] = k;
      continue;
    }
    for (int32_t offset = 0; offset < finder->stride; offset++)
      FilePiece(finder, &used, static_cast<uint32_t>(k), static_cast<uint32_t>(offset));
  }
  finder->ready = true;
  return 0;
}

// False when found is full.
bool NoteFound(FinderKey* key, uint32_t call, const void** found, int* count, int capacity) {
  if (key->foundIn == call) return true;
  if (*count == capacity) return false;
  key->foundIn = call;
  found[(*count)++] = key->owner;
  return true;
}

uint32_t NextCall(KeyFinder* finder) {
  if (++finder->calls == 0) {  // the stamps wrapped: none may look current
    for (int32_t k = 0; k < finder->count; k++) finder->keys[k].foundIn = 0;
    finder->calls = 1;
  }
  return finder->calls;
}

// The keys whose pieces hash like the bytes at position p. False when found is full.
bool FindAt(KeyFinder* finder, const unsigned char* s, size_t length, size_t p, uint32_t hash, uint32_t call,
            const void** found, int* count, int capacity) {
  const auto stride = static_cast<uint32_t>(finder->stride);
  for (int32_t i = finder->starts[hash >> 6]; i >= 0; i = finder->pieces[i].next) {
    const FinderPiece& piece = finder->pieces[i];
    FinderKey* key = &finder->keys[piece.place / stride];
    uint32_t offset = piece.place % stride;
    if (offset > p) continue;
    size_t start = p - offset;
    if (key->length > length - start || memcmp(s + start, key->text, key->length) != 0) continue;
    if (!NoteFound(key, call, found, count, capacity)) return false;
  }
  return true;
}

}  // namespace

void KeyFinderInit(KeyFinder* finder, bool foldCase) {
  memset(finder, 0, sizeof *finder);
  finder->foldCase = foldCase;
}

int KeyFinderReserve(KeyFinder* finder, int32_t count) {
  if (count <= finder->capacity) return 0;
  void* grown = MemRealloc(finder->keys, sizeof(FinderKey) * static_cast<size_t>(count));
  if (grown == nullptr) return -1;
  finder->keys = static_cast<FinderKey*>(grown);
  finder->capacity = count;
  return 0;
}

int KeyFinderAdd(KeyFinder* finder, const char* key, const void* owner) {
  if (finder->count == finder->capacity &&
      KeyFinderReserve(finder, finder->capacity > 0 ? finder->capacity * 2 : 16) != 0)
    return -1;
  auto length = static_cast<uint32_t>(strlen(key));
  finder->keys[finder->count++] = FinderKey{key, owner, length, 0};
  finder->ready = false;
  return 0;
}

void KeyFinderFree(KeyFinder* finder) {
  ForgetTables(finder);
  MemFree(finder->keys);
  KeyFinderInit(finder, finder->foldCase);
}

void FoldAscii(const char* text, size_t length, char* out) {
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
bool KeyOccurs(const char* text, size_t length, const char* key, size_t keyLength) {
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

int KeyFinderFind(KeyFinder* finder, const char* text, size_t length, const void** found, int* count, int capacity) {
  if (finder->count == 0) return 0;
  if (MakeReady(finder) != 0) return -1;
  uint32_t call = NextCall(finder);
  for (int32_t i = 0; i < finder->shortCount; i++) {
    FinderKey* key = &finder->keys[finder->shortKeys[i]];
    if (KeyOccurs(text, length, key->text, key->length) && !NoteFound(key, call, found, count, capacity)) return -1;
  }
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t stride = static_cast<size_t>(finder->stride);
  for (size_t p = 0; p + 3 <= length; p += stride) {
    uint32_t hash = PieceHash(s + p);
    if (PassesFilter(*finder, hash) && !FindAt(finder, s, length, p, hash, call, found, count, capacity)) return -1;
  }
  return 0;
}
