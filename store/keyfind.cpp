// Many key texts found in a value in one pass (see keyfind.h).
#include "store/keyfind.h"

#include <cstdint>
#include <cstring>

#include "kit/chars.h"
#include "kit/mem.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define FINDER_AVX2 1
#endif

namespace {

const int32_t kSmallSetStride = 4;
const int32_t kLargeSet = 4096;                      // keys from which one piece each is filed
const int32_t kMostKeys = (1 << 24) - 1;             // what a piece's place can name
const uint32_t kLastWindow = 255 - kSmallSetStride;  // its last piece's offset still fits 8 bits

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
inline uint32_t TripleHash(uint32_t triple) { return (triple * 0x9E3779B1u) >> 16; }

inline uint32_t PieceHash(const unsigned char* s) {
  return TripleHash(s[0] | static_cast<uint32_t>(s[1]) << 8 | static_cast<uint32_t>(s[2]) << 16);
}

inline unsigned FilterBit(const KeyFinder& finder, uint32_t hash) {
  return static_cast<unsigned>(finder.filter[hash >> 6] >> (hash & 63)) & 1;
}

inline bool PassesFilter(const KeyFinder& finder, uint32_t hash) { return FilterBit(finder, hash) != 0; }

// A piece's place holds its key's index (24 bits) and its offset (8 bits).
void FilePiece(KeyFinder* finder, int32_t* used, uint32_t k, uint32_t offset) {
  uint32_t hash = PieceHash(reinterpret_cast<const unsigned char*>(finder->keys[k].text) + offset);
  finder->filter[hash >> 6] |= 1ull << (hash & 63);
  int32_t* chain = &finder->starts[hash >> 6];
  finder->pieces[*used] = FinderPiece{k << 8 | offset, *chain};
  *chain = (*used)++;
}

void ForgetTables(KeyFinder* finder) {
  MemFree(finder->pieces);
  MemFree(finder->shortKeys);
  MemFree(finder->filterBytes);
  finder->pieces = nullptr;
  finder->shortKeys = nullptr;
  finder->filterBytes = nullptr;
  finder->shortCount = 0;
  finder->ready = false;
}

// -1 when memory for the tables ran out.
int MakeTables(KeyFinder* finder) {
  if (finder->ready) return 0;
  ForgetTables(finder);
  if (finder->count > kMostKeys) return -1;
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
    for (uint32_t offset = 0; offset < static_cast<uint32_t>(finder->stride); offset++)
      FilePiece(finder, &used, static_cast<uint32_t>(k), finder->keys[k].window + offset);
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
  for (int32_t i = finder->starts[hash >> 6]; i >= 0; i = finder->pieces[i].next) {
    const FinderPiece& piece = finder->pieces[i];
    FinderKey* key = &finder->keys[piece.place >> 8];
    uint32_t offset = piece.place & 0xFF;
    if (offset > p) continue;
    size_t start = p - offset;
    if (key->length > length - start || memcmp(s + start, key->text, key->length) != 0) continue;
    if (!NoteFound(key, call, found, count, capacity)) return false;
  }
  return true;
}

// The first four bytes of a text and of a key of at least four bytes.
inline bool HeadsMatch(const unsigned char* at, const char* key) {
  uint32_t here, head;
  memcpy(&here, at, sizeof here);
  memcpy(&head, key, sizeof head);
  return here == head;
}

// Every occurrence of the keys filed under the hash of the bytes at p.
void FindAllAt(const KeyFinder* finder, const unsigned char* s, size_t length, size_t p, uint32_t hash,
               KeyFoundAt found, void* context) {
  for (int32_t i = finder->starts[hash >> 6]; i >= 0; i = finder->pieces[i].next) {
    const FinderPiece& piece = finder->pieces[i];
    uint32_t offset = piece.place & 0xFF;
    if (offset > p) continue;
    size_t start = p - offset;
    const FinderKey& key = finder->keys[piece.place >> 8];
    if (key.length > length - start || (key.length >= 4 && !HeadsMatch(s + start, key.text))) continue;
    if (memcmp(s + start, key.text, key.length) == 0) found(context, key.owner, start);
  }
}

// Every occurrence of each short key on its own: for many of them, or where
// the machine has no sixteen-byte compares.
void FindAllShortOneByOne(const KeyFinder* finder, const char* text, size_t length, KeyFoundAt found, void* context) {
  for (int32_t i = 0; i < finder->shortCount; i++) {
    const FinderKey& key = finder->keys[finder->shortKeys[i]];
    const char* end = text + length;
    for (const char* at = text;; at++) {
      at = static_cast<const char*>(memmem(at, static_cast<size_t>(end - at), key.text, key.length));
      if (at == nullptr) break;
      found(context, key.owner, static_cast<size_t>(at - text));
    }
  }
}

#ifdef __SSE2__
// The first and second bytes of the short keys in every lane; a key of one
// byte has no second byte to test.
struct PairLanes {
  __m128i first[FINDER_PAIR_KEYS];
  __m128i second[FINDER_PAIR_KEYS];
  bool single[FINDER_PAIR_KEYS];
};

void MakePairLanes(const KeyFinder* finder, PairLanes* lanes) {
  for (int32_t i = 0; i < finder->shortCount; i++) {
    const FinderKey& key = finder->keys[finder->shortKeys[i]];
    lanes->first[i] = _mm_set1_epi8(key.text[0]);
    lanes->second[i] = _mm_set1_epi8(key.text[1]);
    lanes->single[i] = key.length == 1;
  }
}

// Bit i of masks[k] is set when short key k's first two bytes (its one byte)
// are at block[i], for the sixteen positions of block (which has one byte
// more after them). Returns the masks together.
unsigned PairMasks(int32_t count, const PairLanes& lanes, const unsigned char* block, unsigned masks[]) {
  __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 1));
  unsigned any = 0;
  for (int32_t i = 0; i < count; i++) {
    __m128i hit = _mm_cmpeq_epi8(here, lanes.first[i]);
    if (!lanes.single[i]) hit = _mm_and_si128(hit, _mm_cmpeq_epi8(next, lanes.second[i]));
    masks[i] = static_cast<unsigned>(_mm_movemask_epi8(hit));
    any |= masks[i];
  }
  return any;
}

// The short keys whose first two bytes stand at the sixteen positions from p.
void FindAllPairedAt(const KeyFinder* finder, const unsigned char* s, size_t length, size_t p, const unsigned masks[],
                     KeyFoundAt found, void* context) {
  for (int32_t i = 0; i < finder->shortCount; i++) {
    const FinderKey& key = finder->keys[finder->shortKeys[i]];
    for (unsigned m = masks[i]; m != 0; m &= m - 1) {
      size_t at = p + static_cast<size_t>(__builtin_ctz(m));
      if (at < length && key.length <= length - at && memcmp(s + at, key.text, key.length) == 0)
        found(context, key.owner, at);
    }
  }
}

// The short keys together by their first two bytes, sixteen positions at a
// time; the last positions are compared in a copy padded with NULs, which no
// key holds.
void FindAllShortByPairs(const KeyFinder* finder, const unsigned char* s, size_t length, size_t start, KeyFoundAt found,
                         void* context) {
  PairLanes lanes;
  MakePairLanes(finder, &lanes);
  unsigned masks[FINDER_PAIR_KEYS];
  unsigned char tail[32];
  for (size_t p = start; p < length; p += 16) {
    const unsigned char* block = s + p;
    if (length - p < 17) {
      memset(tail, 0, sizeof tail);
      memcpy(tail, block, length - p);
      block = tail;
    }
    if (PairMasks(finder->shortCount, lanes, block, masks) != 0)
      FindAllPairedAt(finder, s, length, p, masks, found, context);
  }
}
#endif

#ifdef FINDER_AVX2
bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// FindAllShortByPairs thirty-two positions at a time, as long as a whole
// block and its next byte lie in the text. Returns where it stopped.
__attribute__((target("avx2"))) size_t FindAllShortByPairsAvx2(const KeyFinder* finder, const unsigned char* s,
                                                               size_t length, KeyFoundAt found, void* context) {
  __m256i first[FINDER_PAIR_KEYS], second[FINDER_PAIR_KEYS];
  const int32_t count = finder->shortCount;
  for (int32_t i = 0; i < count; i++) {
    const FinderKey& key = finder->keys[finder->shortKeys[i]];
    first[i] = _mm256_set1_epi8(key.text[0]);
    second[i] = key.length > 1 ? _mm256_set1_epi8(key.text[1]) : _mm256_setzero_si256();
  }
  size_t p = 0;
  for (; length - p >= 33 && p < length; p += 32) {
    __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p));
    __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p + 1));
    unsigned masks[FINDER_PAIR_KEYS], any = 0;
    for (int32_t i = 0; i < count; i++) {
      __m256i hit = _mm256_cmpeq_epi8(here, first[i]);
      if (finder->keys[finder->shortKeys[i]].length > 1)
        hit = _mm256_and_si256(hit, _mm256_cmpeq_epi8(next, second[i]));
      masks[i] = static_cast<unsigned>(_mm256_movemask_epi8(hit));
      any |= masks[i];
    }
    if (any == 0) continue;
    for (int32_t i = 0; i < count; i++) {
      const FinderKey& key = finder->keys[finder->shortKeys[i]];
      for (unsigned m = masks[i]; m != 0; m &= m - 1) {
        size_t at = p + static_cast<size_t>(__builtin_ctz(m));
        if (key.length <= length - at && memcmp(s + at, key.text, key.length) == 0) found(context, key.owner, at);
      }
    }
  }
  return p;
}

// The stride-4 positions of the long keys eight at a time: their hashes in
// one multiply, then their filter bits together. Returns where it stopped.
__attribute__((target("avx2"))) size_t FindAllLongAvx2(const KeyFinder* finder, const unsigned char* s, size_t length,
                                                       KeyFoundAt found, void* context) {
  const __m256i triple = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(0x9E3779B1u));
  size_t p = 0;
  for (; p + 32 <= length; p += 32) {
    __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + p));
    alignas(32) uint32_t hash[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(hash),
                       _mm256_srli_epi32(_mm256_mullo_epi32(_mm256_and_si256(lanes, triple), multiplier), 16));
    const uint8_t* bytes = finder->filterBytes;  // a load a position, no shifts: the filter costs least so
    if ((bytes[hash[0]] | bytes[hash[1]] | bytes[hash[2]] | bytes[hash[3]] | bytes[hash[4]] | bytes[hash[5]] |
         bytes[hash[6]] | bytes[hash[7]]) == 0)
      continue;
    unsigned passed = 0;
    for (int i = 0; i < 8; i++) passed |= static_cast<unsigned>(bytes[hash[i]]) << i;
    for (; passed != 0; passed &= passed - 1) {
      int i = __builtin_ctz(passed);
      FindAllAt(finder, s, length, p + 4 * static_cast<size_t>(i), hash[i], found, context);
    }
  }
  return p;
}
#endif

void FindAllShort(const KeyFinder* finder, const char* text, size_t length, KeyFoundAt found, void* context) {
#ifdef __SSE2__
  if (finder->shortCount <= FINDER_PAIR_KEYS) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t start = 0;
#ifdef FINDER_AVX2
    if (HasAvx2()) start = FindAllShortByPairsAvx2(finder, s, length, found, context);
#endif
    FindAllShortByPairs(finder, s, length, start, found, context);
    return;
  }
#endif
  FindAllShortOneByOne(finder, text, length, found, context);
}

}  // namespace

int KeyFinderMakeReady(KeyFinder* finder) {
  if (MakeTables(finder) != 0) return -1;
  if (finder->filterBytes != nullptr) return 0;
  finder->filterBytes = static_cast<uint8_t*>(MemAlloc(65536));
  if (finder->filterBytes == nullptr) return -1;
  for (uint32_t hash = 0; hash < 65536; hash++)
    finder->filterBytes[hash] = static_cast<uint8_t>(FilterBit(*finder, hash));
  return 0;
}

namespace {

// The stride pieces of key beginning at window, by how often their hashes
// occur among counts.
uint32_t WindowCount(const FinderKey& key, uint32_t window, uint32_t stride, const uint16_t* counts) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < stride; i++)
    sum += counts[PieceHash(reinterpret_cast<const unsigned char*>(key.text) + window + i)];
  return sum;
}

}  // namespace

int KeyFinderTune(KeyFinder* finder, const char* sample, size_t length) {
  const uint32_t stride = finder->count < kLargeSet ? kSmallSetStride : 1;
  auto* counts = static_cast<uint16_t*>(MemAlloc(sizeof(uint16_t) * 65536));
  if (counts == nullptr) return -1;
  memset(counts, 0, sizeof(uint16_t) * 65536);
  const auto* s = reinterpret_cast<const unsigned char*>(sample);
  for (size_t p = 0; p + 3 <= length; p++) {
    uint16_t* count = &counts[PieceHash(s + p)];
    if (*count < 0xFFFF) (*count)++;
  }
  for (int32_t k = 0; k < finder->count; k++) {
    FinderKey& key = finder->keys[k];
    uint32_t best = 0, bestCount = UINT32_MAX;
    for (uint32_t window = 0; window <= kLastWindow && window + stride + 2 <= key.length; window++) {
      uint32_t count = WindowCount(key, window, stride, counts);
      if (count < bestCount) {
        best = window;
        bestCount = count;
      }
    }
    key.window = best;
  }
  MemFree(counts);
  finder->ready = false;
  return 0;
}

void KeyFinderFindAll(const KeyFinder* finder, const char* text, size_t length, KeyFoundAt found, void* context) {
  if (finder->count == 0 || !finder->ready || finder->filterBytes == nullptr || length == 0) return;
  if (finder->shortCount > 0) FindAllShort(finder, text, length, found, context);
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  const size_t stride = static_cast<size_t>(finder->stride);
  size_t p = 0;
#ifdef FINDER_AVX2
  if (stride == 4 && HasAvx2()) p = FindAllLongAvx2(finder, s, length, found, context);
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // Stride 4: the pieces at four positions from two loads of eight bytes,
  // with one test for all four.
  for (; stride == 4 && p + 16 <= length; p += 16) {
    uint64_t low, high;
    memcpy(&low, s + p, sizeof low);
    memcpy(&high, s + p + 8, sizeof high);
    uint32_t hashes[4] = {
        TripleHash(static_cast<uint32_t>(low) & 0xFFFFFF), TripleHash(static_cast<uint32_t>(low >> 32) & 0xFFFFFF),
        TripleHash(static_cast<uint32_t>(high) & 0xFFFFFF), TripleHash(static_cast<uint32_t>(high >> 32) & 0xFFFFFF)};
    unsigned passed = FilterBit(*finder, hashes[0]) | FilterBit(*finder, hashes[1]) << 1 |
                      FilterBit(*finder, hashes[2]) << 2 | FilterBit(*finder, hashes[3]) << 3;
    for (; passed != 0; passed &= passed - 1) {
      int i = __builtin_ctz(passed);
      FindAllAt(finder, s, length, p + 4 * static_cast<size_t>(i), hashes[i], found, context);
    }
  }
#endif
  for (; p + 3 <= length; p += stride) {
    uint32_t hash = PieceHash(s + p);
    if (PassesFilter(*finder, hash)) FindAllAt(finder, s, length, p, hash, found, context);
  }
}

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
  finder->keys[finder->count++] = FinderKey{key, owner, length, 0, 0};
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
  if (MakeTables(finder) != 0) return -1;  // the walk's byte table is not needed here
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
