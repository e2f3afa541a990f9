// Finding many key texts in a value in one pass: the rules of the action file
// against each article's headers (the indexer's, letters compared without
// case) and the kill lines against the loaded articles (the reader's, exact).
//
// Keys of three bytes or more are filed by the hash of their first three
// bytes, so that one walk over a value visits, at each position, only the keys
// that may start there; keys of one or two bytes are searched on their own.
// The finder does not copy the key texts: they stay the caller's, unchanged,
// for as long as the finder holds them. Invariant: starts, shortKeys and
// firstPairs describe exactly keys[0 .. count) once ready is set.
#pragma once

#include <cstddef>
#include <cstdint>

enum { KEY_START_HASH_SIZE = 1024 };

struct FinderKey {
  const char* text;  // the caller's; lowered when the finder folds case
  uint32_t length;   // at least 1
  int32_t id;        // the caller's name for the key
  int32_t sameStart; // next key in the same chain, or -1
  uint32_t foundIn;  // the last find call that found the key
};

struct KeyFinder {
  bool foldCase;                             // ASCII letters compared without case
  FinderKey* keys;
  int32_t count;
  int32_t capacity;
  bool ready;                                // the tables below describe keys
  uint32_t calls;                            // stamps FinderKey::foundIn (never 0)
  int32_t shortKeys;                         // chain of keys shorter than three bytes
  int32_t starts[KEY_START_HASH_SIZE];       // chains by the hash of the first three bytes
  uint64_t firstPairs[65536 / 64];           // bit set: some key starts with these two bytes
};

// An empty finder; foldCase says how letters compare.
void KeyFinderInit(KeyFinder* finder, bool foldCase);
// Makes room for count keys in all, so that adding them allocates no more.
// 0, or -1 when memory ran out.
int KeyFinderReserve(KeyFinder* finder, int32_t count);
// Adds key (not empty; already folded when the finder folds case) under id.
// 0, or -1 when memory ran out.
int KeyFinderAdd(KeyFinder* finder, const char* key, int32_t id);
// Forgets every key; the finder is empty again.
void KeyFinderFree(KeyFinder* finder);

// Lowers the ASCII letters of text[0 .. length] (its NUL included) into out,
// which has room for length + 1 bytes: how a folding finder wants its values.
void FoldAscii(const char* text, size_t length, char* out);

// True when key[0 .. keyLength) occurs in text[0 .. length), bytes compared
// as they are.
bool KeyOccurs(const char* text, size_t length, const char* key, size_t keyLength);

// Adds to found[*count ..] the id of every key that occurs in text[0 .. length)
// (already folded when the finder folds case), each once per call. 0, or -1
// when found filled up (capacity ids) before the walk ended.
int KeyFinderFind(KeyFinder* finder, const char* text, size_t length, int32_t* found, int* count, int capacity);
