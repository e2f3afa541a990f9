// Helpers for tests that run the real programs.
#include "tests/support/e2e.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

// Gives tests a throwaway drive directory, plain host file access and a way to run a built program
// on that drive. RunProgram forks, sends the child's output to files inside the drive, waits, and
// then reads and deletes those files, so the TempDrive has to live until it returns. Removal of
// the directory happens in the destructor.
TempDrive::TempDrive() {
  std::string pattern = (fs::temp_directory_path() / "tvk_drive_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  root = buf.data();
  fs::create_directories(root + "/_dat");
}

TempDrive::~TempDrive() {
  std::error_code ec;
  // The overload with an error code reports a failed removal without throwing, which a destructor
  // must not do.
  fs::remove_all(root, ec);
}

std::string TempDrive::Path(const std::string& relative) const { return root + "/" + relative; }

void TempDrive::WriteConfig(const std::string& text) const { WriteFile(Path("_dat/tvk.cfg"), text); }

// Appends by byte count, so NUL bytes survive. A read error ends the loop like the end of the file
// and returns what was read so far.
static std::string ReadFd(int fd) {
  std::string text;
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

std::string BinaryPath(const std::string& name) {
  const char* dir = getenv("TVK_BINARY_DIR");
  // The environment variable wins over the build directory compiled in under the same name.
  std::string base = dir ? dir : TVK_BINARY_DIR;
  if (name == "tvkix") return base + "/indexer/tvkix";
  if (name == "tvk") return base + "/reader/tvk";
  if (name == "tvksync") return base + "/sync/tvksync";
  return name;
}

std::string FixturePath(const std::string& relative) {
  return std::string(TVK_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const TempDrive& drive,
                     const std::map<std::string, std::string>& env) {
  std::string path = program.find('/') == std::string::npos ? BinaryPath(program) : program;
  // Files cannot fill up and block the child as an undrained pipe would, so the parent can simply
  // wait.
  std::string outName = drive.Path(".stdout"), errName = drive.Path(".stderr");
  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("TVK_DRIVE_C", drive.root.c_str(), 1);
    setenv("TVK_STORE_CHECK", "1", 1);  // the reader checks its store before every command key
    // Applied after the defaults above, so a test can override or remove those too.
    for (const auto& [key, value] : env) {
      if (value.empty())
        unsetenv(key.c_str());
      else
        setenv(key.c_str(), value.c_str(), 1);
    }
    if (chdir(drive.root.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and buffers copied from the
    // parent; 127 is also the shell's status for a command not found.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 6 gives 128 + 6 = 134.
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = 128 + WTERMSIG(status);
  result.out = ReadFile(outName);
  result.err = ReadFile(errName);
  // Removed so that they do not show up when a test lists the drive.
  unlink(outName.c_str());
  unlink(errName.c_str());
  return result;
}

std::string ReadFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY);
  // A missing file and an empty one look the same here; FileExists tells them apart.
  if (fd < 0) return "";
  std::string text = ReadFd(fd);
  close(fd);
  return text;
}

bool FileExists(const std::string& path) {
  struct stat st;
  // stat follows links, so a dangling link counts as missing.
  return stat(path.c_str(), &st) == 0;
}

void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void MakeDir(const std::string& path) { fs::create_directories(path); }

std::vector<std::string> ListDir(const std::string& path) {
  std::vector<std::string> names;
  std::error_code ec;
  // With the error code, a directory that cannot be opened yields an empty list instead of an
  // exception.
  for (const auto& entry : fs::directory_iterator(path, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
