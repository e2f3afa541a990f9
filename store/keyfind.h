// Finding many key texts in a value in one pass: the rules of the action file
// against each article's headers (the indexer's, letters compared without
// case) and the kill lines against the loaded articles (the reader's, exact).
//
// The value is looked at only every stride-th position: there the hash of its
// next three bytes is tested against a filter of the three-byte pieces that
// begin at the first stride offsets of every key, so that a key occurring
// anywhere shows one of its pieces at a tested position. Few positions pass
// the filter; for those the keys filed under the piece's hash are compared.
// Keys too short to show a piece at a tested position (fewer than stride + 2
// bytes) are searched on their own. A small key set uses stride 4; a large
// one stride 1, which needs no more than one filed piece per key.
//
// KeyFinderFindAll walks a long text (many values one after another) the same
// way and reports every occurrence: eight positions at a time where the
// machine has AVX2, each tested against a byte a hash (filterBytes); its
// short keys, when few, are looked for together by their first two bytes,
// sixteen or thirty-two positions at a time.
//
// The finder does not copy the key texts: they stay the caller's, unchanged,
// for as long as the finder holds them. Invariant: once ready is set, pieces,
// shortKeys, starts and filter (and filterBytes, when made) describe exactly
// keys[0 .. count).
#pragma once

#include <cstddef>
#include <cstdint>

enum { KEY_START_HASH_SIZE = 1024, FINDER_PAIR_KEYS = 8 };

struct FinderKey {
  const char* text;   // the caller's; lowered when the finder folds case
  const void* owner;  // what the caller gets back when the key is found
  uint32_t length;    // at least 1
  uint32_t foundIn;   // the last find call that found the key
  uint32_t window;    // where its filed pieces begin (see KeyFinderTune)
};

// One three-byte piece of a key, filed under its hash.
struct FinderPiece {
  uint32_t place;  // key index << 8 | where the piece begins in the key
  int32_t next;    // next piece with the same start hash, or -1
};

struct KeyFinder {
  bool foldCase;  // ASCII letters compared without case
  FinderKey* keys;
  int32_t count;
  int32_t capacity;
  bool ready;           // the tables below describe keys
  uint32_t calls;       // stamps FinderKey::foundIn (never 0)
  int32_t stride;       // positions between tested ones
  FinderPiece* pieces;  // owned
  int32_t* shortKeys;   // owned: keys searched on their own
  int32_t shortCount;
  int32_t starts[KEY_START_HASH_SIZE];  // first piece by hash, or -1
  uint64_t filter[65536 / 64];          // bit set: some filed piece hashes here
  uint8_t* filterBytes;                 // owned: the filter a byte a hash, for walking long texts
};

// An empty finder; foldCase says how letters compare.
void KeyFinderInit(KeyFinder* finder, bool foldCase);
// Makes room for count keys in all, so that adding them allocates no more.
// 0, or -1 when memory ran out.
int KeyFinderReserve(KeyFinder* finder, int32_t count);
// Adds key (not empty; already folded when the finder folds case), found as
// owner. 0, or -1 when memory ran out.
int KeyFinderAdd(KeyFinder* finder, const char* key, const void* owner);
// Forgets every key; the finder is empty again.
void KeyFinderFree(KeyFinder* finder);

// Lowers the ASCII letters of text[0 .. length] (its NUL included) into out,
// which has room for length + 1 bytes: how a folding finder wants its values.
void FoldAscii(const char* text, size_t length, char* out);

// True when key[0 .. keyLength) occurs in text[0 .. length), bytes compared
// as they are.
bool KeyOccurs(const char* text, size_t length, const char* key, size_t keyLength);

// Adds to found[*count ..] the owner of every key that occurs in text[0 .. length)
// (already folded when the finder folds case), each once per call. 0, or -1
// when found filled up (capacity ids) before the walk ended, or when memory
// for the finder's tables ran out (then nothing is found).
int KeyFinderFind(KeyFinder* finder, const char* text, size_t length, const void** found, int* count, int capacity);

// Builds the finder's tables now, with those only KeyFinderFindAll uses, so
// that it, which changes nothing, may then run on several threads at once.
// 0, or -1 when memory ran out.
int KeyFinderMakeReady(KeyFinder* finder);

// Files each key under the run of pieces that occurs least often in sample,
// a stretch of the text to be searched: any run finds the key, and rarer
// pieces pass the filter less often. Changes the speed of a find, never what
// it finds. 0, or -1 when memory ran out (the finder is then as it was).
int KeyFinderTune(KeyFinder* finder, const char* sample, size_t length);

// Called with the owner of a key found in a text and where it begins there.
typedef void (*KeyFoundAt)(void* context, const void* owner, size_t at);

// Calls found(context, owner, at) for every occurrence of every key in
// text[0 .. length) (already folded when the finder folds case), in no set
// order. The finder must have been made ready by KeyFinderMakeReady since
// keys were last added or tuned; else nothing is found.
void KeyFinderFindAll(const KeyFinder* finder, const char* text, size_t length, KeyFoundAt found, void* context);
