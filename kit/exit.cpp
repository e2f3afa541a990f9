// The single exit path of both programs: exit hooks (screen back to text
// mode, transcript closed), KitExit and FatalError.
#include <cstdio>
#include <cstdlib>

#include "kit/mem.h"

namespace {

enum { kMaxHooks = 8 };

void (*g_hooks[kMaxHooks])(int status);
int g_hookCount = 0;

// Runs the hooks newest first. Each hook is taken off the list before it
// runs, so a hook that ends up here again (FatalError inside a hook) runs
// only the hooks not yet run, and none twice.
void RunExitHooks(int status) {
  while (g_hookCount > 0) {
    void (*hook)(int) = g_hooks[--g_hookCount];
    hook(status);
  }
}

}  // namespace

void KitOnExit(void (*hook)(int status)) {
  if (!hook || g_hookCount >= kMaxHooks) return;
  g_hooks[g_hookCount++] = hook;
}

void KitExit(int status) {
  RunExitHooks(status);
  exit(status & 0xFF);
}

void FatalError(const char* message, int status) {
  RunExitHooks(status);
  fprintf(stderr, "Fatal error: %s\n", message ? message : "");
  exit(status & 0xFF);
}
