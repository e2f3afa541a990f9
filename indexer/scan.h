// Spool scanning and article indexing: the group table built from the spool
// files, one pass over the mail file and one per news group, each article's
// headers read, rules applied and the article threaded into its group.
#pragma once

#include <cstdint>

#include "indexer/spool.h"
#include "kit/dos.h"

// What the scan saw of one spool file: compression rewrites only files whose
// articles this run indexed, and only while they still have this size.
struct ScannedFile {
  bool indexed;
  int64_t size;      // when the run opened it
  int64_t articles;  // articles the scan found in it
};
extern ScannedFile ScannedNews;
extern ScannedFile ScannedMail;

int ScanSpool();
// Ends the scanning thread of a pass, if one runs (before the run ends early).
void StopScanning();
