// The kit's allocator and exit path. Allocations count against a budget
// ($TVK_HEAP bytes, default 256 MiB) so that the free-memory figure and every
// out-of-memory path are real. On failure the installed handler is called with
// the requested size and the request retried while it returns nonzero.
#pragma once

#include <cstddef>

typedef int (*MemFailHandler)(size_t size);

void* MemAlloc(size_t size);
void* MemRealloc(void* block, size_t size);
char* MemStrDup(const char* text);
void MemFree(void* block);  // freeing nullptr does nothing

// Installs handler and returns the previous one. The default handler ends the
// program through FatalError("MemFail: Out of memory !", 99).
MemFailHandler SetMemFailHandler(MemFailHandler handler);

size_t MemFreeBytes();  // budget minus the bytes allocated now
size_t MemUsedBytes();
// Reads $TVK_HEAP again (for tests in one process); blocks already allocated stay counted.
void MemResetBudget();

// Back to text mode, prints "Fatal error: %s\n" on the error stream, exits with status.
[[noreturn]] void FatalError(const char* message, int status);

// The single way out of a program: runs the exit hooks (newest first) with the
// status, then ends the process with it (8 bits, so -1 gives 255).
[[noreturn]] void KitExit(int status);
// Registers a hook run by KitExit and FatalError (screen back to text mode,
// transcript closed). At most 8 hooks.
void KitOnExit(void (*hook)(int status));
