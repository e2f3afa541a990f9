// The transcript ($TVK_TRANSCRIPT, a host path): one screen event a line, the
// fields separated by tabs. Each line goes to the file in one write, so a
// crash loses nothing written before it; the exit hook adds "exit <status>".
// The transcript is test machinery: it uses host memory and host writes, so it
// never disturbs the program's memory budget or its fault-injection counts.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/mem.h"
#include "kit/screen/transcript.h"

namespace {

enum TranscriptState { NOT_OPENED, OPEN, CLOSED };

TranscriptState g_transcriptState = NOT_OPENED;
int g_transcriptFd = -1;
bool g_exitHookSet = false;

void WriteLine(const std::string& line) {
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = write(g_transcriptFd, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += size_t(n);
  }
}

void CloseTranscript() {
  if (g_transcriptFd >= 0) close(g_transcriptFd);
  g_transcriptFd = -1;
  g_transcriptState = CLOSED;
}

void TranscriptExitHook(int status) {
  if (g_transcriptState != OPEN) return;
  char field[16];
  snprintf(field, sizeof field, "%d", status & 0xFF);
  TranscriptEvent("exit", field, nullptr);
  CloseTranscript();
}

void OpenTranscript() {
  g_transcriptState = CLOSED;
  const char* path = getenv("TVK_TRANSCRIPT");
  if (!path || !*path) return;
  g_transcriptFd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  if (g_transcriptFd < 0) {
    fprintf(stderr, "transcript: cannot create %s\n", path);
    return;
  }
  g_transcriptState = OPEN;
  if (!g_exitHookSet) KitOnExit(TranscriptExitHook);
  g_exitHookSet = true;
}

// Tabs and line ends inside a field would break the line format.
void AppendField(std::string* line, const char* text) {
  for (const char* p = text ? text : ""; *p; p++) line->push_back(*p == '\t' || *p == '\n' || *p == '\r' ? ' ' : *p);
}

}  // namespace

bool TranscriptActive() {
  if (g_transcriptState == NOT_OPENED) OpenTranscript();
  return g_transcriptState == OPEN;
}

void TranscriptEvent(const char* kind, ...) {
  if (!TranscriptActive()) return;
  std::string line;
  AppendField(&line, kind);
  va_list args;
  va_start(args, kind);
  for (const char* field = va_arg(args, const char*); field; field = va_arg(args, const char*)) {
    line.push_back('\t');
    AppendField(&line, field);
  }
  va_end(args);
  line.push_back('\n');
  WriteLine(line);
}

void TranscriptRestart() {
  if (g_transcriptState == OPEN) CloseTranscript();
  g_transcriptState = NOT_OPENED;
}
