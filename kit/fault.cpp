// Fault injection: parses TVK_FAIL and TVK_CRASH once, counts the calls of
// each service and decides which call fails or ends the process.
//
// Entry syntax (either variable, entries separated by commas):
//   <service>:<n>    the n-th call of the service (counting from 1)
//   <service>:<n>+   every call from the n-th on (TVK_FAIL only)
// A malformed entry is reported on the error stream and ignored.
#include "kit/fault.h"

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum { kMaxEntries = 32 };

struct FaultEntry {
  FaultService service;
  unsigned long n;
  bool onward;  // every call from the n-th
  bool crash;
};

struct FaultState {
  int parsed;  // 0 not yet, 1 parsed
  int active;  // nonzero when at least one entry exists
  int entryCount;
  FaultEntry entries[kMaxEntries];
  unsigned long calls[FAULT_SERVICE_COUNT];
};

FaultState g_fault;
// -1: environment not read yet; 0: nothing to inject (the fast path); 1: active.
int g_faultMode = -1;

const char* const kServiceNames[FAULT_SERVICE_COUNT] = {"open",   "read",  "write",    "close", "rename",
                                                        "remove", "mkdir", "truncate", "alloc"};

int ServiceByName(const char* name, size_t length) {
  for (int i = 0; i < FAULT_SERVICE_COUNT; i++) {
    if (strlen(kServiceNames[i]) == length && memcmp(kServiceNames[i], name, length) == 0) return i;
  }
  return -1;
}

// Parses one "<service>:<n>[+]" entry of length bytes. 0, or -1 when malformed.
int ParseEntry(const char* text, size_t length, bool crash, FaultEntry* entry) {
  const char* colon = static_cast<const char*>(memchr(text, ':', length));
  if (!colon) return -1;
  int service = ServiceByName(text, static_cast<size_t>(colon - text));
  if (service < 0) return -1;
  const char* p = colon + 1;
  const char* end = text + length;
  unsigned long n = 0;
  if (p == end) return -1;
  while (p < end && *p >= '0' && *p <= '9') {
    if (n > 100000000000UL) return -1;
    n = n * 10 + static_cast<unsigned long>(*p++ - '0');
  }
  bool onward = false;
  if (p < end && *p == '+' && !crash) {
    onward = true;
    p++;
  }
  if (p != end || n == 0) return -1;
  entry->service = static_cast<FaultService>(service);
  entry->n = n;
  entry->onward = onward;
  entry->crash = crash;
  return 0;
}

void ParseVariable(const char* name, bool crash) {
  const char* text = getenv(name);
  if (!text) return;
  while (*text) {
    size_t length = strcspn(text, ",");
    while (length > 0 && text[length - 1] == ' ') length--;
    if (length > 0) {
      FaultEntry entry;
      if (g_fault.entryCount < kMaxEntries && ParseEntry(text, length, crash, &entry) == 0) {
        g_fault.entries[g_fault.entryCount++] = entry;
      } else {
        fprintf(stderr, "%s: ignoring entry '%.*s'\n", name, static_cast<int>(length), text);
      }
    }
    text += strcspn(text, ",");
    if (*text == ',') text++;
    while (*text == ' ') text++;
  }
}

void WriteReport() {
  const char* path = getenv("TVK_FAULT_REPORT");
  FILE* out = path && *path ? fopen(path, "w") : nullptr;
  if (!out) return;
  for (int i = 0; i < FAULT_SERVICE_COUNT; i++) fprintf(out, "%s %lu\n", kServiceNames[i], g_fault.calls[i]);
  fclose(out);
}

void ParseEnvironment() {
  memset(&g_fault, 0, sizeof g_fault);
  ParseVariable("TVK_FAIL", false);
  ParseVariable("TVK_CRASH", true);
  g_fault.parsed = 1;
  bool report = getenv("TVK_FAULT_REPORT") != nullptr;
  static bool reportRegistered = false;
  if (report && !reportRegistered) atexit(WriteReport);
  reportRegistered = reportRegistered || report;
  g_faultMode = g_fault.entryCount > 0 || report ? 1 : 0;
}

int CheckActive(FaultService service) {
  unsigned long call = ++g_fault.calls[service];
  int fail = 0;
  for (int i = 0; i < g_fault.entryCount; i++) {
    const FaultEntry& e = g_fault.entries[i];
    if (e.service != service) continue;
    bool hit = e.onward ? call >= e.n : call == e.n;
    if (!hit) continue;
    if (e.crash) kill(getpid(), SIGKILL);
    fail = 1;
  }
  return fail;
}

}  // namespace

int FaultCheck(FaultService service) {
  if (g_faultMode == 0) return 0;
  if (g_faultMode < 0) {
    ParseEnvironment();
    if (g_faultMode == 0) return 0;
  }
  return CheckActive(service);
}

void FaultReset() { ParseEnvironment(); }

unsigned long FaultCalls(FaultService service) { return g_fault.calls[service]; }

bool FaultCounting() {
  if (g_faultMode < 0) ParseEnvironment();
  return g_faultMode != 0;
}
