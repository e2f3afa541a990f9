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

int ConvertLineEnds(DosFile* stream, const char* path);
// True when a line of the stream at or after from ends in LF without CR.
// The stream is left where the search stopped; a read error shows in DosError.
bool HasLfOnlyLine(DosFile* stream, int64_t from);
int32_t CountGroups();
int BuildGroupTable();
int AddGroup(int32_t position, bool grow, const char* name, int type, int64_t startOffset);
int64_t GroupEnd(DosFile* stream, int32_t group);
// Subject and author of the mail article at the stream's position, reading at
// most limit bytes; matches the address and header rules. True when any matched.
bool ParseMailHeaders(DosFile* stream, char* subject, char* author, int64_t limit);
bool ParseAddresses(bool fresh, const char* text);
int ScanSpool();
void RemoveEmptyGroups();
// Frees every group, its name, subject index and the article arena.
void ReleaseGroups();
// Ends the scanning thread of a pass, if one runs (before the run ends early).
void StopScanning();
