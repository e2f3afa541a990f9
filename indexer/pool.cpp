// The article arena: SpoolArticle records and their subject and author texts
// come from large MemAlloc chunks, so a spool of 100 000 articles costs a few
// dozen allocations and no per-article overhead. Texts that recur (authors)
// can be kept once. Everything is freed at once.
#include <cstdint>
#include <cstring>

#include "indexer/indexer.h"
#include "kit/mem.h"

namespace {

const size_t CHUNK_SIZE = 1 << 20;

// One chunk: the next chunk in the list, then the space handed out.
struct PoolChunk {
  PoolChunk* next;
  size_t used;
  size_t size;
  alignas(alignof(SpoolArticle)) unsigned char data[1];
};

PoolChunk* Chunks = nullptr;

// The texts kept once: open addressing on their hash, at most half full.
struct InternSlot {
  uint32_t hash;
  char* text;  // nullptr: empty
};
InternSlot* Interned = nullptr;
size_t InternSlots = 0, InternCount = 0;

uint32_t TextHash(const char* text)
{
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) h = (h ^ *p) * 16777619u;
  return h;
}

void GrowInterned()
{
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

void* PoolAlloc(size_t size, size_t align) {
  if (Chunks) {
    size_t at = (Chunks->used + align - 1) & ~(align - 1);
    if (at + size <= Chunks->size) {
      Chunks->used = at + size;
      return Chunks->data + at;
    }
  }
  size_t space = size > CHUNK_SIZE ? size : CHUNK_SIZE;
  auto* chunk = static_cast<PoolChunk*>(MemAlloc(offsetof(PoolChunk, data) + space));
  chunk->next = Chunks;
  chunk->used = size;
  chunk->size = space;
  Chunks = chunk;
  return chunk->data;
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
  uint32_t hash = TextHash(text);
  size_t mask = InternSlots - 1;
  for (size_t s = hash & mask;; s = (s + 1) & mask) {
    InternSlot& slot = Interned[s];
    if (!slot.text) {
      slot = InternSlot{hash, PoolStrDup(text)};
      InternCount++;
      return slot.text;
    }
    if (slot.hash == hash && strcmp(slot.text, text) == 0) return slot.text;
  }
}

void PoolRelease() {
  MemFree(Interned);
  Interned = nullptr;
  InternSlots = InternCount = 0;
  while (Chunks) {
    PoolChunk* next = Chunks->next;
    MemFree(Chunks);
    Chunks = next;
  }
}
