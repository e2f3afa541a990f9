// The kit's allocator: malloc under a byte budget ($TVK_HEAP) with the real
// size of every block accounted (malloc_usable_size, so no header per block),
// the out-of-memory handler and its retry loop, and alloc fault injection.
//
// TVK_HEAP: a decimal byte count with an optional suffix K, M or G (binary
// units, either case); unset, empty, zero or malformed gives the default
// 256 MiB. A request for 0 bytes gets a block of 1 byte (also MemRealloc, so
// a resize to 0 never frees behind the caller's back).
#include "kit/mem.h"

#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/fault.h"

namespace {

const size_t kDefaultBudget = size_t{256} << 20;

size_t g_budget = 0;  // 0 until the environment was read
size_t g_used = 0;

int DefaultMemFail(size_t) { FatalError("MemFail: Out of memory !", 99); }

MemFailHandler g_failHandler = DefaultMemFail;

// Parses TVK_HEAP; 0 when it is not a valid size.
size_t ParseHeapSize(const char* text) {
  if (!text || !*text) return 0;
  size_t value = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') {
    if (value > (SIZE_MAX - 9) / 10) return 0;
    value = value * 10 + static_cast<size_t>(*p++ - '0');
  }
  if (p == text) return 0;
  int shift = 0;
  if (*p == 'k' || *p == 'K') shift = 10;
  if (*p == 'm' || *p == 'M') shift = 20;
  if (*p == 'g' || *p == 'G') shift = 30;
  if (shift) p++;
  if (*p != '\0') return 0;
  if (shift && value > (SIZE_MAX >> shift)) return 0;
  return value << shift;
}

// Blocks up to 32 MiB come from the heap, and up to 64 MiB of freed memory
// stay with the process: the reader frees one area's tables and loads the
// next one's at once, and would otherwise take every page back from the
// system, zeroed, each time.
void KeepFreedMemory() {
  static bool done = false;
  if (done) return;
  done = true;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

size_t ReadBudget() {
  KeepFreedMemory();
  const char* text = getenv("TVK_HEAP");
  size_t parsed = ParseHeapSize(text);
  if (text && *text && parsed == 0) {
    fprintf(stderr, "TVK_HEAP: ignoring '%s', using %zu bytes\n", text, kDefaultBudget);
  }
  g_budget = parsed ? parsed : kDefaultBudget;
  return g_budget;
}

// Every allocation asks, so the environment is read once and the answer kept.
inline size_t Budget() { return g_budget != 0 ? g_budget : ReadBudget(); }

// One attempt to get size bytes (old, when given, is resized). Fails when the
// block would exceed the budget or malloc fails; old stays valid on failure.
void* TryAllocate(void* old, size_t size) {
  if (size == 0) size = 1;
  size_t oldSize = old ? malloc_usable_size(old) : 0;
  size_t available = Budget() - (g_used - oldSize);
  if (g_used - oldSize > Budget() || size > available) return nullptr;
  void* block = old ? realloc(old, size) : malloc(size);
  if (!block) return nullptr;
  size_t realSize = malloc_usable_size(block);
  if (realSize > available && !old) {
    free(block);
    return nullptr;
  }
  g_used = g_used - oldSize + realSize;
  return block;
}

// Calls the handler and retries while it asks for it. Each attempt is one
// call of the alloc service, so an injected failure hits exactly one attempt
// (or every attempt from the n-th on).
void* Allocate(void* old, size_t size) {
  for (;;) {
    void* block = FaultCheck(FAULT_ALLOC) ? nullptr : TryAllocate(old, size);
    if (block) return block;
    if (!g_failHandler(size)) return nullptr;
  }
}

}  // namespace

void* MemAlloc(size_t size) { return Allocate(nullptr, size); }

void* MemRealloc(void* block, size_t size) { return Allocate(block, size); }

char* MemStrDup(const char* text) {
  if (!text) return nullptr;
  size_t length = strlen(text) + 1;
  char* copy = static_cast<char*>(Allocate(nullptr, length));
  if (copy) memcpy(copy, text, length);
  return copy;
}

void MemFree(void* block) {
  if (!block) return;
  g_used -= malloc_usable_size(block);
  free(block);
}

MemFailHandler SetMemFailHandler(MemFailHandler handler) {
  MemFailHandler previous = g_failHandler;
  g_failHandler = handler ? handler : DefaultMemFail;
  return previous;
}

size_t MemFreeBytes() { return g_used >= Budget() ? 0 : Budget() - g_used; }

size_t MemUsedBytes() { return g_used; }

void MemResetBudget() { g_budget = 0; }
