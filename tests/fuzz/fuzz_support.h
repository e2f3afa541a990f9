// Shared pieces of the fuzz targets: a private drive C: for the run, whole
// files written from the input, the input split into parts, and a way back
// from a program's exit path to the fuzzer.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace fuzz {

// Makes a fresh host directory for drive C: (with _dat, spool and folder
// inside), points TVK_DRIVE_C at it and removes it when the process ends.
// Called once; later calls return the same root.
const std::string& DriveRoot();

// Host path of a file on drive C:, relative to its root.
std::string HostPath(const std::string& relative);

// Points the reader's screen at the headless back end with an empty key
// script and no transcript, so a target can draw without input or output.
void UseSilentScreen();

void WriteHostFile(const std::string& relative, const std::string& bytes);
std::string ReadHostFile(const std::string& relative);  // "" when missing
bool HostFileExists(const std::string& relative);
// Removes every file of a directory on drive C: (not the directory).
void ClearHostDir(const std::string& relative);
std::vector<std::string> ListHostDir(const std::string& relative);

// The input cut at every occurrence of the marker "\n#~#~\n" into at most
// parts pieces (the last piece keeps any further markers).
std::vector<std::string> SplitInput(const uint8_t* data, size_t size, size_t parts);

// Runs body; when the program leaves through KitExit or FatalError meanwhile,
// the exit is turned into a return. Returns the exit status, or -1 when body
// returned normally.
int RunCatchingExit(void (*body)(void* context), void* context);

}  // namespace fuzz
