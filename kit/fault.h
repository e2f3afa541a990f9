// Fault injection: TVK_FAIL=<service>:<n>[+] makes the n-th call of a service
// fail (or every call from the n-th on), TVK_CRASH=<service>:<n> kills the
// process (SIGKILL, no clean-up) at the n-th call. Both variables may list
// several entries separated by commas. Without them every check is one load
// and one compare. A crash happens before the call does anything, so the
// bytes of a crashing write never reach the file (earlier bytes still in a
// stream's buffer are lost too, as in a real crash). Each allocation attempt
// is one alloc call, also the retry after the out-of-memory handler. Cutting
// a file shorter is its own service, truncate, not a write: it frees space,
// so a full disk never stops it, but it can fail on its own (an I/O error).
#pragma once

enum FaultService {
  FAULT_OPEN,
  FAULT_READ,
  FAULT_WRITE,
  FAULT_CLOSE,
  FAULT_RENAME,
  FAULT_REMOVE,
  FAULT_MKDIR,
  FAULT_TRUNCATE,
  FAULT_ALLOC,
  FAULT_SERVICE_COUNT
};

// Counts one call of service. Returns 1 when this call must fail; never returns
// when it must crash.
int FaultCheck(FaultService service);

// Reads the environment again and restarts every count (for tests in one process).
void FaultReset();

// Calls of service counted so far (only while TVK_FAIL, TVK_CRASH or
// TVK_FAULT_REPORT is set). With TVK_FAULT_REPORT=<host path> the counts of
// every service are written to that file when the process exits normally, as
// lines "<service> <calls>", so that a test learns how many points a run has.
unsigned long FaultCalls(FaultService service);

// True when TVK_FAIL, TVK_CRASH or TVK_FAULT_REPORT is set: the calls are
// counted, so a program that could spread them over threads keeps to one
// thread and its counts stay the same from run to run.
bool FaultCounting();
