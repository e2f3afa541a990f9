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
  DosFile* file;                 // open while the content is written
  char temp[REPLACE_PATH_SIZE];  // empty once renamed or removed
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
// of the program's own beside the file: one left there by an earlier stop
// is replaced) and take the file's name. 0, or -1 with the file as it was.
int ShortenFile(const char* path, int64_t length, const char* temp);

// A file the user names (write-to-file, a saved attachment), written whole
// or appended to so that a failure leaves it as it was. Overwriting writes
// a fresh temporary file of the program's own ("tvk_XXXXXX" beside it),
// which takes the name only when complete; appending remembers the old size
// and cuts a failed append off again.
struct UserFile {
  DosFile* file;  // where the caller writes, from Begin until Finish
  bool append;
  int64_t oldSize;  // before an append; -1 when the file did not exist
  ReplacementFile replacement;
  char name[REPLACE_PATH_SIZE];
};

// Opens name for replacing (append false) or appending. 0, or -1 (nothing changed).
int BeginUserFile(UserFile* out, const char* name, bool append);
// Closes the output; complete says whether every byte the caller meant was
// written. 0 when the file now holds them, -1 when the file is as it was
// (an append that failed is cut off, a file it created removed).
int FinishUserFile(UserFile* out, bool complete);
// Abandons every replacement still in progress (an exit hook for KitOnExit).
void AbandonAllReplacements(int status);

enum { MAX_SET_FILES = 8 };

// Files that change together, in the order their changes are carried out.
struct ReplacementSet {
  int count;
  ReplacementFile* files[MAX_SET_FILES];           // finished replacements, or nullptr for a removal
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
