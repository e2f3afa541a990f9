// Safe replacement of files, alone or as a set committed through a journal
// (see replace.h).
//
// Journal: a text file of CR LF lines, each naming files of the journal's own
// directory by their base names: "R <temporary> <target>" (the temporary file
// takes the target's name) or "D <target>" (the target is removed). The
// journal itself is written through a temporary file and a rename, so it is
// either whole or absent. Finishing it is repeatable: a rename whose
// temporary file is gone, or a removal whose target is gone, was done before.
#include "store/replace.h"

#include <cstdio>
#include <cstring>

#include "store/headers.h"

namespace {

// The replacements in progress, so that an exit on any path (out of memory
// included) removes their temporary files.
enum { MAX_ACTIVE = 16 };
ReplacementFile* Active[MAX_ACTIVE];

void Track(ReplacementFile* file) {
  for (auto& slot : Active)
    if (!slot) {
      slot = file;
      return;
    }
}

void Untrack(ReplacementFile* file) {
  for (auto& slot : Active)
    if (slot == file) slot = nullptr;
}

void CopyBounded(char* out, size_t size, const char* text) {
  if (size > 0) snprintf(out, size, "%s", text);
}

// Length of the directory part of path, separator included.
size_t DirectoryLength(const char* path) {
  size_t length = 0;
  for (size_t i = 0; path[i] != '\0'; i++)
    if (path[i] == '\\' || path[i] == '/' || path[i] == ':') length = i + 1;
  return length;
}

const char* BaseName(const char* path) { return path + DirectoryLength(path); }

// A journal names only plain files of its own directory.
bool IsPlainName(const char* name) {
  if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char* p = name; *p != '\0'; p++)
    if (*p == '\\' || *p == '/' || *p == ':' || static_cast<unsigned char>(*p) <= ' ') return false;
  return true;
}

// directory of journal + name into path. false when it does not fit.
bool PathBeside(const char* journal, const char* name, char* path) {
  size_t directory = DirectoryLength(journal);
  if (directory + strlen(name) + 1 > REPLACE_PATH_SIZE) return false;
  memcpy(path, journal, directory);
  strcpy(path + directory, name);
  return true;
}

// The journal's own temporary file: its name with the last character '~'.
void JournalTemp(const char* journal, char* temp) {
  CopyBounded(temp, REPLACE_PATH_SIZE, journal);
  size_t n = strlen(temp);
  if (n > 0) temp[n - 1] = '~';
}

int WriteJournal(const ReplacementSet* set, const char* journal) {
  char temp[REPLACE_PATH_SIZE];
  JournalTemp(journal, temp);
  ReplacementFile file = {};
  if (BeginReplacement(&file, journal, temp) != 0) return -1;
  for (int i = 0; i < set->count; i++) {
    const ReplacementFile* r = set->files[i];
    if (r)
      DosPrintf(file.file, "R %s %s\r\n", BaseName(r->temp), BaseName(r->target));
    else
      DosPrintf(file.file, "D %s\r\n", BaseName(set->removed[i]));
  }
  if (FinishReplacement(&file) != 0) return -1;
  return CommitReplacement(&file);
}

// Carries out one journal line (only checks it with dryRun). 0, -1 (the
// change failed), -2 (not a line of a journal: the journal is not ours).
int ApplyJournalLine(const char* journal, char* line, bool dryRun, char* failed, size_t failedSize) {
  size_t n = strlen(line);
  while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = '\0';
  char* first = line + 2;
  char* second = strchr(first, ' ');
  if (second) *second++ = '\0';
  char from[REPLACE_PATH_SIZE], to[REPLACE_PATH_SIZE];
  if (n < 3 || line[1] != ' ' || !IsPlainName(first)) return -2;
  if (line[0] == 'R' && second && IsPlainName(second) && PathBeside(journal, first, from) &&
      PathBeside(journal, second, to)) {
    if (dryRun || !DosIsFile(from) || DosReplace(from, to) == 0 || !DosIsFile(from)) return 0;
    CopyBounded(failed, failedSize, to);
    return -1;
  }
  if (line[0] == 'D' && !second && PathBeside(journal, first, to)) {
    if (dryRun || !DosIsFile(to) || DosRemove(to) == 0) return 0;
    CopyBounded(failed, failedSize, to);
    return -1;
  }
  return -2;
}

}  // namespace

int ReplacementTempName(const char* target, char tag, char* temp, size_t size) {
  const char* base = BaseName(target);
  const char* dot = strrchr(base, '.');
  size_t stem = dot ? static_cast<size_t>(dot - target) : strlen(target);
  const char* extension = dot ? dot + 1 : "";
  char letter = 'x';
  if (extension[0] == 't' || extension[0] == 'T')
    letter = extension[strlen(extension) - 1];
  else if (extension[0] != '\0')
    letter = extension[0];
  int written = snprintf(temp, size, "%.*s.x%c%c", static_cast<int>(stem), target, tag, letter);
  return written > 0 && static_cast<size_t>(written) < size ? 0 : -1;
}

int BeginReplacement(ReplacementFile* file, const char* target, const char* temp, bool text) {
  file->file = nullptr;
  file->temp[0] = '\0';
  CopyBounded(file->target, sizeof file->target, target);
  if (strlen(target) >= sizeof file->target || strlen(temp) >= sizeof file->temp) return -1;
  // A file left at the temporary name by a stopped run is ours to drop; a
  // link planted there goes with it, and is never written through.
  if (DosPathExists(temp) && DosRemove(temp) != 0) return -1;
  file->file = DosOpen(temp, text ? "wtx" : "wbx");
  if (!file->file) return -1;
  CopyBounded(file->temp, sizeof file->temp, temp);
  Track(file);
  return 0;
}

int FinishReplacement(ReplacementFile* file) {
  if (!file->file) return file->temp[0] != '\0' ? 0 : -1;
  bool ok = !DosError(file->file) && DosCommit(file->file) == 0;
  if (DosClose(file->file) != 0) ok = false;
  file->file = nullptr;
  if (ok) return 0;
  AbandonReplacement(file);
  return -1;
}

int CommitReplacement(ReplacementFile* file) {
  if (file->file || file->temp[0] == '\0') return -1;
  int result = DosReplace(file->temp, file->target);
  // Without the temporary file only the directory sync failed: the new file
  // has its name.
  if (result != 0 && !DosIsFile(file->temp)) result = 0;
  if (result != 0) DosRemove(file->temp);
  file->temp[0] = '\0';
  Untrack(file);
  return result;
}

void AbandonReplacement(ReplacementFile* file) {
  if (file->file) DosClose(file->file);
  file->file = nullptr;
  if (file->temp[0] != '\0') DosRemove(file->temp);
  file->temp[0] = '\0';
  Untrack(file);
}

namespace {

// Copies the first length bytes of the file at path to out. 0 or -1.
int CopyFileStart(const char* path, int64_t length, DosFile* out) {
  DosFile* in = DosOpen(path, "rb");
  if (!in) return -1;
  int64_t copied = 0;
  int result = CopyArticle(in, out, length, nullptr, &copied);
  if (copied != length || DosError(in)) result = -1;
  DosClose(in);
  return result;
}

}  // namespace

int ShortenFile(const char* path, int64_t length, const char* temp) {
  if (DosTruncate(path, length) == 0) return 0;
  int64_t size = DosPathSize(path);
  if (size == length) return 0;
  if (size < length) return -1;
  ReplacementFile file = {};
  if (BeginReplacement(&file, path, temp) != 0) return -1;
  if (CopyFileStart(path, length, file.file) != 0) {
    AbandonReplacement(&file);
    return -1;
  }
  if (FinishReplacement(&file) != 0) return -1;
  return CommitReplacement(&file);
}

int BeginUserFile(UserFile* out, const char* name, bool append) {
  *out = UserFile{};
  out->append = append;
  CopyBounded(out->name, sizeof out->name, name);
  if (name[0] == '\0' || strlen(name) >= sizeof out->name) return -1;
  out->oldSize = DosPathSize(name);
  if (append) {
    out->file = DosOpen(name, "ab");
    return out->file ? 0 : -1;
  }
  // A fresh name, created exclusively: in the user's directory nothing of
  // that name is ever removed or written through.
  ReplacementFile* r = &out->replacement;
  CopyBounded(r->target, sizeof r->target, name);
  r->file = DosCreateTempBeside(name, r->temp, sizeof r->temp);
  if (!r->file) return -1;
  Track(r);
  out->file = r->file;
  return 0;
}

int FinishUserFile(UserFile* out, bool complete) {
  DosFile* file = out->file;
  out->file = nullptr;
  if (!file) return -1;
  if (!out->append) {
    if (!complete) {
      AbandonReplacement(&out->replacement);
      return -1;
    }
    if (FinishReplacement(&out->replacement) != 0) return -1;
    return CommitReplacement(&out->replacement);
  }
  if (DosCommit(file) != 0) complete = false;
  if (DosClose(file) != 0) complete = false;
  if (complete) return 0;
  // Takes the append back: a file it created goes, an old one is cut back
  // (through a fresh temporary beside it when the cut itself fails).
  if (out->oldSize < 0) {
    DosRemove(out->name);
    return -1;
  }
  char temp[REPLACE_PATH_SIZE];
  if (DosMakeTempNameBeside(out->name, temp, sizeof temp) != 0) {
    DosTruncate(out->name, out->oldSize);
    return -1;
  }
  ShortenFile(out->name, out->oldSize, temp);
  return -1;
}

void AbandonAllReplacements(int) {
  for (auto& slot : Active)
    if (slot) AbandonReplacement(slot);
}

void SetAddReplacement(ReplacementSet* set, ReplacementFile* file) {
  if (set->count >= MAX_SET_FILES) return;
  set->files[set->count] = file;
  set->removed[set->count][0] = '\0';
  set->count++;
}

void SetAddRemoval(ReplacementSet* set, const char* target) {
  if (set->count >= MAX_SET_FILES) return;
  set->files[set->count] = nullptr;
  CopyBounded(set->removed[set->count], REPLACE_PATH_SIZE, target);
  set->count++;
}

int CommitSet(ReplacementSet* set, const char* journal, char* failed, size_t failedSize) {
  CopyBounded(failed, failedSize, "");
  // A commit left pending at the same journal goes first: the new journal
  // must not replace it unfinished.
  if (FinishPendingSet(journal, failed, failedSize) != 0 || WriteJournal(set, journal) != 0) {
    for (int i = 0; i < set->count; i++)
      if (set->files[i]) AbandonReplacement(set->files[i]);
    return -1;
  }
  // From here on the journal owns the temporary files.
  for (int i = 0; i < set->count; i++) {
    if (!set->files[i]) continue;
    Untrack(set->files[i]);
    set->files[i]->temp[0] = '\0';
  }
  return FinishPendingSet(journal, failed, failedSize) == 0 ? 0 : -2;
}

namespace {

// Runs over every line of the journal. 0, -1 (a change failed, or the
// journal could not be read), -2 (not a journal of ours).
int RunJournal(const char* journal, bool dryRun, char* failed, size_t failedSize) {
  DosFile* in = DosOpen(journal, "rb");
  if (!in) return -1;
  char line[2 * REPLACE_PATH_SIZE + 8];
  int result = 0;
  while (result == 0 && DosGets(line, sizeof line, in))
    result = ApplyJournalLine(journal, line, dryRun, failed, failedSize);
  if (result == 0 && DosError(in)) result = -1;
  DosClose(in);
  return result;
}

}  // namespace

int FinishPendingSet(const char* journal, char* failed, size_t failedSize) {
  CopyBounded(failed, failedSize, "");
  if (!DosIsFile(journal)) return 0;
  int result = RunJournal(journal, true, failed, failedSize);
  if (result == 0) result = RunJournal(journal, false, failed, failedSize);
  // A file of that name that is no journal of ours commits nothing.
  if (result == -2) result = 0;
  if (result == 0 && DosRemove(journal) != 0) result = -1;
  return result;
}

void RemoveStaleTemporaries(const char* pattern) {
  DosFindData found;
  size_t directory = DirectoryLength(pattern);
  for (int r = DosFindFirst(pattern, 0, &found); r == 0; r = DosFindNext(&found)) {
    char path[REPLACE_PATH_SIZE];
    if (directory + strlen(found.name) + 1 > sizeof path) continue;
    memcpy(path, pattern, directory);
    strcpy(path + directory, found.name);
    DosRemove(path);
  }
}
