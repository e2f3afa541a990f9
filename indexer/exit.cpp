// The indexer's single exit path and its spool paths. Ending a run frees
// what the scan, the rules and the carried marks hold (the scanning thread
// stopped first: it reads what the others free).
#include "indexer/exit.h"

#include <cstdio>

#include "indexer/actions.h"
#include "indexer/groups.h"
#include "indexer/marks.h"
#include "indexer/scan.h"
#include "indexer/spool.h"
#include "kit/mem.h"

void ExitOnReadError(DosFile* stream, const char* name) {
  if (!DosError(stream)) return;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, name);
  fprintf(stderr, "\r\nError reading %s\r\n", path);
  IndexerExit("Cannot read the spool files", -1);
}

void SpoolFilePath(char* path, const char* name) {
  snprintf(path, INDEXER_PATH_SIZE, "%s%s", Indexer.spoolDirectory, name);
}

void IndexerExit(const char* message, int code) {
  StopScanning();
  ReleaseRules();
  ReleaseGroups();
  ReleaseCarriedMarks();
  if (message) fprintf(stderr, "\r\n%s\r\nExit code=%d\r\n", message, code);
  KitExit(code);
}
