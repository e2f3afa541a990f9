// The article arena: SpoolArticle records and their subject and author texts
// come from large MemAlloc chunks, so a spool of 100 000 articles costs a few
// dozen allocations and no per-article overhead. Everything is freed at once.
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

void PoolRelease() {
  while (Chunks) {
    PoolChunk* next = Chunks->next;
    MemFree(Chunks);
    Chunks = next;
  }
}
