// The runner of tvk's end-to-end tests.
#include "tests/support/reader_run.h"

#include <gtest/gtest.h>

ReaderRun RunReader(const TempDrive& drive, const std::string& keys, std::map<std::string, std::string> env,
                    const std::vector<std::string>& command) {
  WriteFile(drive.Path("keys.txt"), keys + "\n");
  env.emplace("TVK_DISPLAY", "headless");
  env.emplace("TVK_KEYS", drive.Path("keys.txt"));
  env.emplace("TVK_TRANSCRIPT", drive.Path("transcript.txt"));
  std::vector<std::string> args;
  if (!command.empty()) args.assign(command.begin() + 1, command.end());
  ReaderRun run;
  run.result = RunProgram(command.empty() ? "tvk" : command[0], args, drive, env);
  // Under the sanitizers a fault must not hide behind an expected exit status.
  EXPECT_EQ(run.result.err.find("Sanitizer"), std::string::npos) << run.result.err;
  EXPECT_EQ(run.result.err.find("runtime error:"), std::string::npos) << run.result.err;
  run.transcript = ReadFile(drive.Path("transcript.txt"));
  run.events = ReadTranscript(drive.Path("transcript.txt"));
  return run;
}
