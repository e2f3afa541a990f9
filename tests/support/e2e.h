// Helpers for tests that run the real programs: a temporary drive C: with its
// configuration file, whole-file reads and writes, and running a program with
// extra environment variables while capturing its output and exit status.
#pragma once

#include <map>
#include <string>
#include <vector>

struct TempDrive {
  std::string root;  // host directory of drive C:
  TempDrive();       // makes a fresh directory with _dat inside
  ~TempDrive();      // removes it
  TempDrive(const TempDrive&) = delete;
  TempDrive& operator=(const TempDrive&) = delete;
  std::string Path(const std::string& relative) const;  // root + "/" + relative
  void WriteConfig(const std::string& text) const;      // _dat/tvk.cfg
};

struct RunResult {
  int status = -1;  // exit status 0..255, or 128 + signal
  std::string out;
  std::string err;
};

// Runs program (a path, or a bare name looked up in the build tree: "tvkix",
// "tvk") with args. TVK_DRIVE_C is set to drive.root and TVK_STORE_CHECK to 1
// (the reader runs StoreCheck before each command key and ends with the fault
// it finds); env adds or overrides variables (an empty value removes one).
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const TempDrive& drive,
                     const std::map<std::string, std::string>& env = {});

std::string ReadFile(const std::string& path);  // "" when missing
bool FileExists(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
void MakeDir(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);  // sorted names
std::string FixturePath(const std::string& relative);       // tests/fixtures/<relative>
std::string BinaryPath(const std::string& name);            // built program
