// Shared pieces of the fuzz targets (see fuzz_support.h).
#include "tests/fuzz/fuzz_support.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/mem.h"

namespace fuzz {

namespace {

// Gives the targets a private host directory that stands in for drive C:, file access below it,
// input splitting and a landing place for a program's exit. Paths are built by HostPath and so
// pass through DriveRoot, which means the first file access creates the directory and sets
// TVK_DRIVE_C. RunCatchingExit sets a jump target before it calls the body; the exit hook stores
// the status in a shared variable and jumps back there.
std::string g_root;
jmp_buf g_exitJump;
bool g_catching = false;
int g_exitStatus = 0;

void RemoveDrive() {
  std::error_code ec;
  std::filesystem::remove_all(g_root, ec);
}

// Returns at once when no run is being caught, so that an ordinary exit goes on instead of jumping
// into a stack frame that has ended.
void JumpBackFromExit(int status) {
  if (!g_catching) return;
  g_exitStatus = status;
  longjmp(g_exitJump, 1);
}

}  // namespace

const std::string& DriveRoot() {
  if (!g_root.empty()) return g_root;
  const char* tmp = getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tvk_fuzz_XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy of
  // the pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) abort();
  g_root = buf.data();
  for (const char* dir : {"_dat", "spool", "folder", "cwd"}) std::filesystem::create_directories(g_root + "/" + dir);
  setenv("TVK_DRIVE_C", g_root.c_str(), 1);
  atexit(RemoveDrive);
  return g_root;
}

std::string HostPath(const std::string& relative) { return DriveRoot() + "/" + relative; }

void UseSilentScreen() {
  setenv("TVK_DISPLAY", "headless", 1);
  WriteHostFile("keys", "");
  setenv("TVK_KEYS", HostPath("keys").c_str(), 1);
  unsetenv("TVK_TRANSCRIPT");
}

void WriteHostFile(const std::string& relative, const std::string& bytes) {
  std::ofstream out(HostPath(relative), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadHostFile(const std::string& relative) {
  std::ifstream in(HostPath(relative), std::ios::binary);
  if (!in) return "";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool HostFileExists(const std::string& relative) { return std::filesystem::exists(HostPath(relative)); }

std::vector<std::string> ListHostDir(const std::string& relative) {
  std::vector<std::string> names;
  // With an error code, a directory that cannot be opened gives an empty list instead of an
  // exception.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(HostPath(relative), ec))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  return names;
}

void ClearHostDir(const std::string& relative) {
  for (const std::string& name : ListHostDir(relative)) unlink(HostPath(relative + "/" + name).c_str());
}

std::vector<std::string> SplitInput(const uint8_t* data, size_t size, size_t parts) {
  static const std::string kMarker = "\n#~#~\n";
  std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> out;
  size_t start = 0;
  // Stops one piece short, leaving the remainder for the push below. With parts 4, "a\n#~#~\nb" is
  // cut at 1, resumes at 7 and gives "a", "b" and, after the resize, two empty strings, so callers
  // may index all four.
  while (out.size() + 1 < parts) {
    size_t at = text.find(kMarker, start);
    if (at == std::string::npos) break;
    out.push_back(text.substr(start, at - start));
    start = at + kMarker.size();
  }
  out.push_back(text.substr(start));
  out.resize(parts);
  return out;
}

int RunCatchingExit(void (*body)(void* context), void* context) {
  // The hook is registered for this run only; KitExit takes it off its list
  // before running it, and a normal return leaves it for the next run.
  static bool registered = false;
  if (!registered) KitOnExit(JumpBackFromExit);
  registered = true;
  g_catching = true;
  if (setjmp(g_exitJump) != 0) {
    g_catching = false;
    registered = false;
    // The mask keeps a caught exit distinct from the -1 of a normal return: status -1 becomes 255.
    return g_exitStatus & 0xFF;
  }
  body(context);
  g_catching = false;
  return -1;
}

}  // namespace fuzz
