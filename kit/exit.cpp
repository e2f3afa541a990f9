// The single exit path of both programs: exit hooks (screen back to text
// mode, transcript closed), KitExit and FatalError.
//
// The first call of KitExit or FatalError decides the exit status and the
// message. A hook that ends the program again (FatalError inside a hook)
// does not start over: the hooks not yet run still run once each, then both
// messages are printed, the first one first, and the first status is used.
#include <cstdio>
#include <cstdlib>

#include "kit/mem.h"

namespace {

enum { kMaxHooks = 8 };

void (*g_hooks[kMaxHooks])(int status);
int g_hookCount = 0;

bool g_exiting = false;
int g_exitStatus = 0;
const char* g_fatalMessage = nullptr;
const char* g_nestedMessage = nullptr;

// Runs the hooks newest first; each is taken off the list before it runs.
void RunExitHooks(int status) {
  while (g_hookCount > 0) {
    void (*hook)(int) = g_hooks[--g_hookCount];
    hook(status);
  }
}

[[noreturn]] void FinishExit() {
  RunExitHooks(g_exitStatus);
  if (g_fatalMessage) fprintf(stderr, "Fatal error: %s\n", g_fatalMessage);
  if (g_nestedMessage) fprintf(stderr, "Fatal error: %s\n", g_nestedMessage);
  g_fatalMessage = g_nestedMessage = nullptr;
  exit(g_exitStatus & 0xFF);
}

}  // namespace

void KitOnExit(void (*hook)(int status)) {
  if (!hook) return;
  if (g_hookCount >= kMaxHooks) {
    fprintf(stderr, "KitOnExit: more than %d exit hooks\n", kMaxHooks);
    return;
  }
  g_hooks[g_hookCount++] = hook;
}

void KitExit(int status) {
  if (!g_exiting) {
    g_exiting = true;
    g_exitStatus = status;
  }
  FinishExit();
}

void FatalError(const char* message, int status) {
  if (!message) message = "";
  if (!g_exiting) {
    g_exiting = true;
    g_exitStatus = status;
    g_fatalMessage = message;
  } else if (!g_fatalMessage) {
    g_fatalMessage = message;  // a hook of KitExit failed: say why
  } else {
    g_nestedMessage = message;
  }
  FinishExit();
}
