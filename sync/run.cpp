// Running a transport command: through /bin/sh, standard input from a file,
// everything it prints kept in a scratch file so that a failure can be shown
// with its last lines.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "kit/dos.h"
#include "sync/sync.h"

namespace {

enum { TAIL_LINES = 5, TAIL_BYTES = 4096 };

std::string Quoted(const std::string& text) {
  char quoted[2100];
  return DosShellQuote(text.c_str(), quoted, sizeof quoted) == 0 ? quoted : "''";
}

// The last TAIL_LINES lines of a file (at most TAIL_BYTES bytes are read).
std::string LastLines(const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return "";
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  long start = size > TAIL_BYTES ? size - TAIL_BYTES : 0;
  fseek(f, start, SEEK_SET);
  std::string text(static_cast<size_t>(size - start), '\0');
  text.resize(fread(text.data(), 1, text.size(), f));
  fclose(f);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  size_t cut = text.size();
  for (int lines = 0; lines < TAIL_LINES && cut != std::string::npos && cut > 0; lines++)
    cut = text.rfind('\n', cut - 1);
  return cut == std::string::npos || cut == 0 ? text : text.substr(cut + 1);
}

}  // namespace

CommandResult RunCommand(const SyncSettings& settings, const std::string& command, const std::string& inputPath) {
  setenv("TVKSYNC_MAILDIR", settings.mailDir.c_str(), 1);
  setenv("TVKSYNC_NEWS", settings.newsDir.c_str(), 1);
  char output[] = "/tmp/tvksync_XXXXXX";
  int fd = mkstemp(output);
  if (fd < 0) return {-1, "cannot create a scratch file in /tmp"};
  close(fd);
  std::string input = inputPath.empty() ? "/dev/null" : inputPath;
  // The command runs in a group of its own lines so that a trailing comment
  // or a second command in the setting still gets the redirections.
  std::string line = "{\n" + command + "\n} <" + Quoted(input) + " >" + Quoted(output) + " 2>&1";
  fflush(stdout);
  CommandResult result{DosSystem(line.c_str()), LastLines(output)};
  unlink(output);
  return result;
}
