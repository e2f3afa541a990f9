// One runner for the end-to-end tests of tvk: a key script run headless, the
// transcript read back, and the checks every run shares.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/e2e.h"
#include "tests/support/spool_model.h"

struct ReaderRun {
  RunResult result;
  std::string transcript;      // as tvk wrote it
  std::vector<Fields> events;  // the same, one event a line
  std::vector<Fields> Events(const std::string& kind) const { return EventsOfKind(events, kind); }
};

// Runs tvk headless on keys: the script goes to keys.txt in drive, the
// transcript to transcript.txt; env adds variables or overrides these.
// command, when given, runs tvk through a wrapper (its program and arguments).
// A sanitizer report fails the test; the caller judges the exit status.
ReaderRun RunReader(const TempDrive& drive, const std::string& keys, std::map<std::string, std::string> env = {},
                    const std::vector<std::string>& command = {});
