// The article arena: SpoolArticle records and their subject and author texts
// come from large MemAlloc chunks, so a spool of 100 000 articles costs a few
// dozen allocations and no per-article overhead. Texts that recur (authors)
// can be kept once. Everything is freed at once.
#include "indexer/pool.h"

#include <cstdint>
#include <cstring>

#include "indexer/spool.h"
#include "kit/mem.h"

namespace {

const size_t CHUNK_SIZE = 1 << 20;
const size_t INTERN_CHUNK_SIZE = 1 << 16;

// One chunk: the next chunk in the list, then the space handed out.
struct PoolChunk {
  PoolChunk* next;
  size_t used;
  size_t size;
  alignas(alignof(SpoolArticle)) unsigned char data[1];
};

PoolChunk* Chunks = nullptr;
PoolChunk* InternChunks = nullptr;  // the texts kept once, close together so that looking them up stays in cache

// The texts kept once: open addressing on their hash, at most half full.
struct InternSlot {
  uint32_t hash;
  uint32_t length;
  char* text;  // nullptr: empty
};
InternSlot* Interned = nullptr;
size_t InternSlots = 0, InternCount = 0;

uint32_t TextHash(const char* text, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ static_cast<unsigned char>(text[i])) * 16777619u;
  return h;
}

void GrowInterned() {
  size_t slots = InternSlots ? InternSlots * 2 : 1024;
  auto* grown = static_cast<InternSlot*>(MemAlloc(slots * sizeof(InternSlot)));
  memset(grown, 0, slots * sizeof(InternSlot));
  for (size_t i = 0; i < InternSlots; i++) {
    if (!Interned[i].text) continue;
    size_t s = Interned[i].hash & (slots - 1);
    while (grown[s].text) s = (s + 1) & (slots - 1);
    grown[s] = Interned[i];
  }
  MemFree(Interned);
  Interned = grown;
  InternSlots = slots;
}

void* ChunkAlloc(PoolChunk** chunks, size_t chunkSize, size_t size, size_t align) {
  if (*chunks) {
    size_t at = ((*chunks)->used + align - 1) & ~(align - 1);
    if (at + size <= (*chunks)->size) {
      (*chunks)->used = at + size;
      return (*chunks)->data + at;
    }
  }
  size_t space = size > chunkSize ? size : chunkSize;
  auto* chunk = static_cast<PoolChunk*>(MemAlloc(offsetof(PoolChunk, data) + space));
  chunk->next = *chunks;
  chunk->used = size;
  chunk->size = space;
  *chunks = chunk;
  return chunk->data;
}

void* PoolAlloc(size_t size, size_t align) { return ChunkAlloc(&Chunks, CHUNK_SIZE, size, align); }

void FreeChunks(PoolChunk** chunks) {
  while (*chunks) {
    PoolChunk* next = (*chunks)->next;
    MemFree(*chunks);
    *chunks = next;
  }
}

}  // namespace

SpoolArticle* PoolNewArticle() {
  auto* article = static_cast<SpoolArticle*>(PoolAlloc(sizeof(SpoolArticle), alignof(SpoolArticle)));
  memset(article, 0, sizeof *article);
  return article;
}

char* PoolStrDup(const char* text) {
  size_t n = strlen(text) + 1;
  auto* copy = static_cast<char*>(PoolAlloc(n, 1));
  memcpy(copy, text, n);
  return copy;
}

char* PoolInternText(const char* text) {
  if ((InternCount + 1) * 2 > InternSlots) GrowInterned();
  size_t n = strlen(text);
  uint32_t hash = TextHash(text, n);
  size_t mask = InternSlots - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    InternSlot& slot = Interned[s];
    if (!slot.text) {
      auto* copy = static_cast<char*>(ChunkAlloc(&InternChunks, INTERN_CHUNK_SIZE, n + 1, 1));
      memcpy(copy, text, n + 1);
      slot = InternSlot{hash, static_cast<uint32_t>(n), copy};
      InternCount++;
      return copy;
    }
    if (slot.hash == hash && slot.length == n && memcmp(slot.text, text, n) == 0) return slot.text;
  }
}

void PoolRelease() {
  MemFree(Interned);
  Interned = nullptr;
  InternSlots = InternCount = 0;
  FreeChunks(&InternChunks);
  FreeChunks(&Chunks);
}
