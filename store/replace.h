// Safe replacement of the files both programs rewrite (index and text files
// of the spool and folder directories).
//
// One file: the new content is written to a temporary file in the target's
// own directory, checked, flushed, committed to disk and closed; only then it
// takes the target's name in one rename, and the directory is synced. Every
// step is checked; on any failure the target is as it was and the temporary
// file is gone.
//
// Several files that must change together (a text file and the index that
// points into it) form a set. Committing a set first writes a journal next to
// the files, listing each rename or removal; then it carries them out and
// removes the journal. A run stopped part way (a crash, a failed rename)
// leaves the journal, and the next run of either program finishes it with
// FinishPendingSet before it reads the files. Without a journal every
// temporary file left in the directory belongs to no commit and is removed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/dos.h"

enum { REPLACE_PATH_SIZE = 260 };

struct ReplacementFile {
  DosFile* file;                  // open while the content is written
  char temp[REPLACE_PATH_SIZE];   // empty once renamed or removed
  char target[REPLACE_PATH_SIZE];
};

// The temporary name of target in its directory: the extension becomes "x",
// the owner's tag ('x' for the indexer, 'r' for the reader) and a letter of
// the old extension ("incoming.nws" -> "incoming.xxn", "incoming.tva" ->
// "incoming.xra"). 0, or -1 when the name does not fit.
int ReplacementTempName(const char* target, char tag, char* temp, size_t size);

// Creates the temporary file temp ("wb"; "wt" with text) for target. 0, or -1.
int BeginReplacement(ReplacementFile* file, const char* target, const char* temp, bool text = false);
// Checks the stream's error flag, commits and closes it. 0, or -1 when any
// write, the commit or the close failed (the temporary file is removed).
int FinishReplacement(ReplacementFile* file);
// The finished temporary file takes the target's name. 0, or -1 (target
// unchanged, temporary file removed).
int CommitReplacement(ReplacementFile* file);
// Closes and removes the temporary file, if any.
void AbandonReplacement(ReplacementFile* file);

// Cuts the file at path back to its first length bytes, as the undo of an
// append. When the cut itself fails, those bytes are copied to temp (a name
// beside the file) and take the file's name. With newTemp, temp is used only
// when no file has that name (a name among the user's own files); without it
// a file left there by an earlier stop is overwritten (a name of the
// program's own temporary files, which the next load removes). 0, or -1 with
// the file as it was.
int ShortenFile(const char* path, int64_t length, const char* temp, bool newTemp = false);
// Abandons every replacement still in progress (an exit hook for KitOnExit).
void AbandonAllReplacements(int status);

enum { MAX_SET_FILES = 8 };

// Files that change together, in the order their changes are carried out.
struct ReplacementSet {
  int count;
  ReplacementFile* files[MAX_SET_FILES];  // finished replacements, or nullptr for a removal
  char removed[MAX_SET_FILES][REPLACE_PATH_SIZE];  // the target removed, for a removal
};

void SetAddReplacement(ReplacementSet* set, ReplacementFile* file);
void SetAddRemoval(ReplacementSet* set, const char* target);

// Commits the set through the journal at journal (in the same directory as
// every file of the set), after finishing a commit still pending there. 0;
// -1 when the journal could not be written or the pending commit still fails
// (nothing of this set changed, its temporary files removed); -2 when a
// change failed part way (the journal stays for the next run). failed
// receives the target whose change failed (empty for the journal itself).
int CommitSet(ReplacementSet* set, const char* journal, char* failed, size_t failedSize);

// Finishes a commit that a stopped run left at journal, if any. 0 (nothing
// pending, or finished), or -1 when a change still fails (the journal stays);
// failed as for CommitSet.
int FinishPendingSet(const char* journal, char* failed, size_t failedSize);

// Removes the temporary files of one owner that no commit needs any more:
// every file of pattern ("c:\spool\incoming.xx?") in its directory. Call it
// after FinishPendingSet of that directory's journals succeeded.
void RemoveStaleTemporaries(const char* pattern);
