// Reading the kit's write log (TVK_WRITELOG) and replaying it to a power cut:
// what the disk would hold had the power gone after the first n records.
#pragma once

#include <map>
#include <string>
#include <vector>

struct LogRecord {
  char kind;  // O W S X P R U N M C, as the kit writes them
  unsigned long id = 0;
  char openKind = 0;     // T, A or K
  long long offset = 0;  // of a write; the length of a cut
  std::string path, to;
  std::string bytes;
};

// The records of the log at hostPath; a record cut short at the end is dropped.
std::vector<LogRecord> ReadWriteLog(const std::string& hostPath);

// The files (host path -> bytes) after a power cut that follows the first
// count records, starting from before. Names change as renamed, removed and
// created, in order; a file's bytes are those it held when it was last
// flushed to the disk (its bytes from before until then, none when it was
// created or truncated since). So a rename shows exactly what was flushed
// before it.
std::map<std::string, std::string> PowerCut(const std::map<std::string, std::string>& before,
                                            const std::vector<LogRecord>& log, size_t count);
