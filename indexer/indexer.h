// The indexer's own modules: entry and settings (settings.cpp), spool scanning
// (scan.cpp), group sorting and index writing (write.cpp), compression
// (compress.cpp), the marks carried from the previous index (marks.cpp) and
// the article arena (pool.cpp). The shared records live in
// indexer/spool.h; the action rules in indexer/actions.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "indexer/spool.h"
#include "kit/dos.h"
#include "store/replace.h"

enum { INDEXER_PATH_SIZE = 160 };  // spool directory (128 with backslash) + a file name

// What the scan saw of one spool file: compression rewrites only files whose
// articles this run indexed, and only while they still have this size.
struct ScannedFile {
  bool indexed;
  int64_t size;      // when the run opened it
  int64_t articles;  // articles the scan found in it
};
extern ScannedFile ScannedNews;
extern ScannedFile ScannedMail;

// ---- settings.cpp ----
[[noreturn]] void IndexerMain(int argc, char** argv);
void ReadIndexerSettings(int argc, char** argv);
[[noreturn]] void ShowUsage();
int OpenSpoolFiles(bool useIndexFile, bool loadActionFile);
[[noreturn]] void IndexerExit(const char* message, int code);
// Ends the run with "Error reading <path>" when a read of the stream failed.
void ExitOnReadError(DosFile* stream, const char* name);
// "%s<name>" in the spool directory into path (INDEXER_PATH_SIZE bytes).
void SpoolFilePath(char* path, const char* name);

// ---- scan.cpp ----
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

// ---- write.cpp ----
void SortGroups();
int WriteIndexFiles(bool skipKilled);
// Begins the replacement of a spool file through a temporary file of the
// spool directory (both by name). 0, or -1 (the temporary path stays in
// file->temp for the caller's message).
int BeginSpoolReplacement(ReplacementFile* file, const char* targetName, const char* tempName);
// Writes incoming.tva and incoming.tvg to temporary files; skipKilled[0]
// leaves the killed articles of the mail groups out, skipKilled[1] those of
// the news groups. 0, or -1 with the failure's message (nothing left behind).
int PrepareIndexFiles(const bool skipKilled[2], ReplacementFile* tva, ReplacementFile* tvg, const char** message);
// Commits set through the indexer's journal. 0, or the result of CommitSet
// with the message for the file that failed.
int CommitSpoolSet(ReplacementSet* set, const char** message);
// Finishes what an earlier run of either program left half committed and
// removes the indexer's stale temporary files; ends the run when a pending
// change still fails.
void FinishEarlierRuns();

// ---- compress.cpp ----
// 0 done; -1 an output could not be created or written (originals kept);
// -2 a spool file changed since the scan (originals and the scan's index kept).
int CompressSpool();

// ---- marks.cpp ----
// Reads the marks of the previous incoming.tvg and incoming.tva (before the
// spool files are opened or converted). Never fails: an index it cannot
// trust carries no marks.
void LoadCarriedMarks();
// The read, filed and own flags the previous index gave the article that
// stood at offset with this length and subject in the mail file, or in the
// news file in the news group of this name; 0 when it listed none there.
int CarriedFlags(bool mail, const char* group, int64_t offset, int64_t length, const char* subject);
// Start of the last article the previous index listed in the mail or news
// file (0 when none): the bytes before it were indexed, and converted, already.
int64_t LastIndexedStart(bool mail);
void ReleaseCarriedMarks();

// ---- pool.cpp ----
SpoolArticle* PoolNewArticle();
char* PoolStrDup(const char* text);
// The same text as an earlier call gave, or a new copy; never to be changed.
char* PoolInternText(const char* text);
void PoolRelease();
