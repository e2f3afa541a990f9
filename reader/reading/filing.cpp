// Filing articles into a folder: each article's text is appended to the
// folder's text file between separator lines and its record to the folder's
// index (the store's table when the folder is the one being read); the folder
// list is brought up to date last, once per run, so that the list never
// counts more records than the index holds. A failure at any step undoes the
// run. Also the editing of a folder article, filed again in its place.
//
// Sections: filing; filing a run of the current group; editing a folder
// article.
#include "reader/reading/filing.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/dialog.h"
#include "kit/screen/prompt.h"
#include "reader/reading/folders.h"
#include "reader/shell/editor.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"

// ---- Filing ---------------------------------------------------------------------

namespace {

enum { COPY_CHUNK = 32 * 1024 };

// A filing of one or more articles into one folder. The texts and index
// records are appended article by article; the folder list is brought up to
// date once, at the end, after both files are on disk, so that the list never
// counts a record the index does not hold. A failure undoes the run.
struct FilingRun {
  char name[FOLDER_NAME_SIZE];
  char file[FOLDER_NAME_SIZE];
  int groupFlags;
  bool inMemory;      // the destination is the loaded folder: records go to the table
  DosFile* text;      // the folder's text and index, open for appending during the run
  DosFile* index;     // (no index when inMemory)
  int64_t textStart;  // sizes before the run, for undoing it
  int64_t indexStart;
  int32_t tableStart;  // article count of the table before the run
  long listed;         // the folder's count in the list before the run
  long filed;
};

char* FolderPath(char* path, const char* file, int kind) { return SpoolPath(path, AreaFolders, kind, file); }

int64_t SizeOrZero(const char* path) {
  int64_t size = DosPathSize(path);
  return size < 0 ? 0 : size;
}

int32_t FolderIndexInTable(const char* name) {
  for (int32_t g = 0; g < Store.groupCount; g++)
    if (strcmp(Store.groups[g].name, name) == 0) return g;
  return -1;
}

bool IsLoadedFolder(const char* name) {
  return Store.area == AreaFolders && Store.loadedFolder >= 0 && Store.loadedFolder < Store.groupCount &&
         strcmp(Store.groups[Store.loadedFolder].name, name) == 0;
}

// The folder's count in the list before the run: the store's table in the
// folder area, else folders.tvg; 0 for a new folder, -1 when the list cannot
// be read whole.
long ListedCount(const char* name) {
  if (Store.area == AreaFolders) {
    int32_t g = FolderIndexInTable(name);
    return g >= 0 ? Store.groups[g].count : 0;
  }
  FolderList list;
  int r = LoadFolderList(&list);
  bool unreadable = r == -2 || (r == -1 && FolderListExists());
  int i = unreadable ? -1 : FindListEntry(&list, name);
  long count = unreadable ? -1 : i >= 0 ? list.entries[i].count : 0;
  FreeFolderList(&list);
  return count;
}

// Byte length of the first lines lines of the file, or -1 when it has fewer.
int64_t LengthOfLines(const char* path, long lines) {
  if (lines == 0) return 0;
  DosFile* in = DosOpen(path, "rb");
  if (in == nullptr) return -1;
  int64_t length = -1;
  size_t n = 0;
  const char* view;
  int64_t position = 0;
  while (lines > 0 && (view = DosReadLine(in, &n)) != nullptr) {
    position += static_cast<int64_t>(n);
    if (n > 0 && view[n - 1] == '\n') lines--;
  }
  if (lines == 0) length = position;
  DosClose(in);
  return length;
}

// Cuts a folder file back to length bytes (the undo of an append). Should the
// cut fail, the kept bytes go through "<name>.xr~" beside it, a name no
// pending commit of the folder area uses and the next load of the area
// removes. 0 or -1.
int ShortenFolderFile(const char* path, int64_t length) {
  char temp[REPLACE_PATH_SIZE];
  if (ReplacementTempName(path, 'r', temp, sizeof temp) != 0) return DosTruncate(path, length);
  temp[strlen(temp) - 1] = '~';
  return ShortenFile(path, length, temp);
}

// Records past the listed count are left by a filing that was cut short (a
// crash before the list was replaced); they are dropped before new ones follow.
// The index of a folder the list does not know is never touched.
int TrimFolderIndex(const char* path, long listed, int64_t* size) {
  *size = SizeOrZero(path);
  if (*size == 0) return 0;
  if (listed == 0) return -1;
  int64_t wanted = LengthOfLines(path, listed * 3);
  if (wanted < 0) return -1;  // fewer records than listed: the index is damaged
  if (wanted == *size) return 0;
  if (ShortenFolderFile(path, wanted) != 0) return -1;
  *size = wanted;
  return 0;
}

void ShowFilingError(const char* format, const char* argument) {
  ShowPromptKeys(nullptr, "OK");
  PromptBox("Save Article", format, nullptr, "  OK  ", argument);
  DrawStandingKeys();
}

// Copies a host text file from in's position (length bytes, -1: to its end)
// to out with every lone LF written as CR LF; *written receives the bytes
// written. 0; 1 when the text would not read back as one article between
// separator lines; -1 when the input ended early, or a read or write failed.
int CopyTextFile(DosFile* in, DosFile* out, int64_t length, int64_t* written) {
  static unsigned char chunk[COPY_CHUNK], converted[2 * COPY_CHUNK];
  SeparatedCheck check = {};
  unsigned char previous = 0;
  *written = 0;
  int64_t left = length;
  while (left != 0) {
    size_t want = left > 0 && left < COPY_CHUNK ? static_cast<size_t>(left) : size_t{COPY_CHUNK};
    size_t n = DosRead(chunk, want, in);
    if (n == 0) break;
    size_t m = 0;
    for (size_t i = 0; i < n; i++) {
      if (chunk[i] == '\n' && previous != '\r') converted[m++] = '\r';
      converted[m++] = previous = chunk[i];
    }
    CheckSeparatedPiece(&check, converted, m);
    if (DosWrite(converted, m, out) != m) return -1;
    *written += static_cast<int64_t>(m);
    if (left > 0) left -= static_cast<int64_t>(n);
  }
  if (DosError(in) || left > 0) return -1;
  return ReadsBackWhole(&check) ? 0 : 1;
}

// Where a run stood before an article, to take it back there.
struct FilingMark {
  int64_t textSize;
  int64_t indexSize;
  int32_t tableCount;
  long filed;
};

FilingMark MarkOf(const FilingRun* run) {
  FilingMark mark;
  mark.textSize = DosTell(run->text);
  mark.indexSize = run->index ? DosTell(run->index) : 0;
  mark.tableCount = Store.articleCount;
  mark.filed = run->filed;
  return mark;
}

// Closes the run's files; false when a close failed (bytes written before
// may then be missing).
bool CloseRunFiles(FilingRun* run) {
  bool closed = true;
  if (run->text && DosClose(run->text) != 0) closed = false;
  if (run->index && DosClose(run->index) != 0) closed = false;
  run->text = run->index = nullptr;
  return closed;
}

// Takes the folder's files (closed), the table and the counts back to mark.
void UndoTo(FilingRun* run, const FilingMark& mark) {
  char path[PATH_SIZE];
  ShortenFolderFile(FolderPath(path, run->file, PATH_TEXT), mark.textSize);
  if (run->inMemory) {
    TruncateArticles(mark.tableCount);
  } else {
    ShortenFolderFile(FolderPath(path, run->file, PATH_ARTICLE_INDEX), mark.indexSize);
  }
  if (Store.area == AreaFolders) {
    int32_t g = FolderIndexInTable(run->name);
    if (g >= 0) CountFolderArticles(g, -static_cast<int32_t>(run->filed - mark.filed), false);
  }
  run->filed = mark.filed;
}

void UndoRun(FilingRun* run) {
  CloseRunFiles(run);
  FilingMark start = {run->textStart, run->indexStart, run->tableStart, 0};
  UndoTo(run, start);
}

// Flushes a run file to the disk and closes it; a file closed after a
// failure is committed through a fresh stream. 0 or -1.
int CommitRunFile(DosFile** file, const char* path) {
  DosFile* f = *file ? *file : DosOpen(path, "ab");
  *file = nullptr;
  if (f == nullptr) return -1;
  int r = DosCommit(f);
  return DosClose(f) != 0 ? -1 : r;
}

// Subject and author of the article to file: as given, or from its headers
// (in the replies area always). An own message's author is its recipient, so
// its headers give the To or Newsgroups value; the author given stands in when
// they name none.
void FilingHeaders(DosFile* source, const char* subject, const char* author, int64_t length, int64_t offset, bool own,
                   char* subjectOut, char* authorOut) {
  if (Store.area == AreaReplies || (subject == nullptr && (author == nullptr || own))) {
    char address[HEADER_TEXT_SIZE];
    ReadHeaders(source, subjectOut, address, Store.area == AreaReplies || own, length);
    bool stands = author != nullptr && strcmp(address, "(unknown)") == 0;  // the walk's text for none
    CopyName(authorOut, HEADER_TEXT_SIZE, stands ? author : ExtractName(address));
    DosSeek(source, offset, SEEK_SET);
  } else {
    snprintf(subjectOut, HEADER_TEXT_SIZE, "%.127s", subject ? subject : "");
    snprintf(authorOut, HEADER_TEXT_SIZE, "%.127s", author ? author : "");
  }
}

// An article that failed: the run goes back to before it (to its start when
// the files could not be closed cleanly), and result is returned. The run's
// files are closed; EndFiling completes the articles filed before.
int FailArticle(FilingRun* run, const FilingMark& mark, int result, const char* format, const char* argument) {
  if (CloseRunFiles(run))
    UndoTo(run, mark);
  else
    UndoRun(run);
  ShowFilingError(format, argument);
  return result;
}

// Opens the run's files for appending at their ends. 0, or a reported failure.
int OpenRunFiles(FilingRun* run) {
  char path[PATH_SIZE];
  run->text = DosOpen(FolderPath(path, run->file, PATH_TEXT), "ab");
  if (run->text == nullptr || DosSeek(run->text, 0, SEEK_END) != 0) {
    CloseRunFiles(run);
    ShowFilingError("|Unable to file article|", "");
    return -1;
  }
  run->textStart = DosTell(run->text);
  if (run->inMemory) return 0;
  run->index = DosOpen(FolderPath(path, run->file, PATH_ARTICLE_INDEX), "ab");
  if (run->index == nullptr || DosSeek(run->index, 0, SEEK_END) != 0) {
    CloseRunFiles(run);
    ShowFilingError("|Unable to update folder %s index|", "article");
    return -3;
  }
  run->indexStart = DosTell(run->index);
  return 0;
}

// A save of the folder area that a stopped run left half committed is
// finished first, so that it cannot later put older files over this filing.
int FinishEarlierFolderSave() {
  char journal[PATH_SIZE], failed[REPLACE_PATH_SIZE];
  SpoolPath(journal, AreaFolders, PATH_JOURNAL, nullptr);
  return FinishPendingSet(journal, failed, sizeof failed);
}

int BeginFiling(FilingRun* run, const char* name, const char* file, int groupFlags) {
  memset(run, 0, sizeof *run);
  if (Store.area != AreaFolders && FinishEarlierFolderSave() != 0) {
    ShowFilingError("|Unable to update folder %s index|", "group");
    return -2;
  }
  CopyName(run->name, sizeof run->name, name);
  CopyName(run->file, sizeof run->file, file);
  run->groupFlags = groupFlags;
  run->inMemory = IsLoadedFolder(name);
  run->tableStart = Store.articleCount;
  run->listed = ListedCount(name);
  if (run->listed < 0) {
    ShowFilingError("|Unable to update folder %s index|", "group");
    return -2;
  }
  char path[PATH_SIZE];
  int64_t size = 0;
  if (!run->inMemory && TrimFolderIndex(FolderPath(path, file, PATH_ARTICLE_INDEX), run->listed, &size) != 0) {
    ShowFilingError("|Unable to update folder %s index|", "article");
    return -3;
  }
  return OpenRunFiles(run);
}

// Copies length bytes (-1: all) from source's position into the folder's text
// file between separator lines; length becomes the bytes stored.
int AppendArticleText(const FilingRun* run, DosFile* source, int64_t* length, int64_t* offset, int flags) {
  DosFile* out = run->text;
  if (out == nullptr) return -1;
  *offset = DosTell(out) + SEPARATOR_LENGTH;
  int r;
  if ((flags & FILE_FROM_TEXT_FILE) == 0 && *length >= 0) {
    r = CopySeparated(source, out, *length);
  } else {
    DosWrite(kSeparator, SEPARATOR_LENGTH, out);
    r = CopyTextFile(source, out, *length, length);
    DosWrite(kSeparator, SEPARATOR_LENGTH, out);
  }
  // A text that would not read back as one article is refused: the folder's
  // compaction could not copy it.
  return r != 0 || DosError(out) ? -1 : 0;
}

// Adds n articles to the folder's count (the store's table in the folder area,
// else folders.tvg); count is the loaded folder's new count, or -1 when the
// destination is not loaded.
int CountFolderArticle(const FilingRun* run, long n, int32_t* count) {
  *count = -1;
  if (Store.area != AreaFolders) return CountInFolderList(run->name, run->file, run->groupFlags, n);
  int32_t g = FolderIndexInTable(run->name);
  if (g < 0) return -1;
  CountFolderArticles(g, static_cast<int32_t>(n), true);
  if (g == Store.loadedFolder) *count = Store.groups[g].count;
  return 0;
}

// Adds a record to the folder's index (to the table when count >= 0).
int AddArticleIndexEntry(const FilingRun* run, int64_t offset, int32_t count, const char* subject, const char* author,
                         int64_t length, int flags) {
  if (Store.area != AreaFolders || count < 0) {
    if (run->index == nullptr) return -1;
    int r = WriteArticleRecord(run->index, subject, author, length, flags, offset);
    return r != 0 || DosError(run->index) ? -1 : 0;
  }
  AppendArticle(subject, author, flags, offset, length);
  return 0;
}

// Files one article of source (length -1: to its end) at offset; subject and
// author nullptr: taken from its headers. 0, or negative after a reported
// failure (the run is then undone and over).
int FileRunArticle(FilingRun* run, DosFile* source, const char* subject, const char* author, int flags, int64_t length,
                   int64_t offset) {
  static char subjectText[HEADER_TEXT_SIZE], authorText[HEADER_TEXT_SIZE];
  if (run->text == nullptr) return -1;  // an earlier article failed: the run takes no more
  DosSeek(source, offset, SEEK_SET);
  int own = Store.area == AreaReplies ? ARTICLE_OWN : flags & ARTICLE_OWN;
  FilingHeaders(source, subject, author, length, offset, own != 0, subjectText, authorText);
  FilingMark mark = MarkOf(run);
  int64_t start = 0;
  if (AppendArticleText(run, source, &length, &start, flags) != 0)
    return FailArticle(run, mark, -1, "|Unable to file article|", "");
  int32_t count = -1;
  if (Store.area == AreaFolders && CountFolderArticle(run, 1, &count) != 0)
    return FailArticle(run, mark, -2, "|Unable to update folder %s index|", "group");
  run->filed++;
  if (AddArticleIndexEntry(run, start, count, subjectText, authorText, length, own) != 0)
    return FailArticle(run, mark, -3, "|Unable to update folder %s index|", "article");
  return 0;
}

// Commits the files and updates the folder list. 0, or negative after a
// reported failure (the run undone).
int EndFiling(FilingRun* run) {
  if (run->filed == 0) {
    CloseRunFiles(run);
    return 0;
  }
  char path[PATH_SIZE];
  if (CommitRunFile(&run->text, FolderPath(path, run->file, PATH_TEXT)) != 0) {
    UndoRun(run);
    ShowFilingError("|Unable to file article|", "");
    return -1;
  }
  if (!run->inMemory && CommitRunFile(&run->index, FolderPath(path, run->file, PATH_ARTICLE_INDEX)) != 0) {
    UndoRun(run);
    ShowFilingError("|Unable to update folder %s index|", "article");
    return -3;
  }
  if (Store.area == AreaFolders) return 0;  // the store writes the list when the area is saved
  int32_t count;
  if (CountFolderArticle(run, run->filed, &count) != 0) {
    UndoRun(run);
    ShowFilingError("|Unable to update folder %s index|", "group");
    return -2;
  }
  return 0;
}

}  // namespace

int FileArticle(DosFile* source, const char* subject, const char* author, int flags, int64_t length, int64_t offset,
                const char* name, const char* file, int groupFlags) {
  FilingRun run;
  int r = BeginFiling(&run, name, file, groupFlags);
  if (r != 0) return r;
  r = FileRunArticle(&run, source, subject, author, flags, length, offset);
  return r != 0 ? r : EndFiling(&run);
}

// ---- Filing a run of the current group --------------------------------------------

namespace {

long CountLive(int32_t from, int32_t to) {
  long n = 0;
  for (int32_t i = from; i < to; i++)
    if ((Store.articles[i].flags & ARTICLE_DELETED) == 0) n++;
  return n;
}

// A filed article: deleted with the move setting, filed outside the folder area.
void MarkFiled(int32_t i) {
  int flags = Store.articles[i].flags;
  if (Settings.move) flags |= ARTICLE_DELETED;
  if (Store.area != AreaFolders) flags |= ARTICLE_FILED;
  SetArticleFlags(i, flags);
  NoteGroupChanged(Store.currentGroup);
}

// Files the live articles from .. to - 1 into the run; their indices and
// earlier flags go to filed and oldFlags. The count filed.
long FileLiveArticles(FilingRun* run, int32_t from, int32_t to, int32_t* filed, int* oldFlags) {
  long done = 0;
  if (OpenGroupText() != 0) return 0;
  for (int32_t i = from; i < to; i++) {
    if (Store.articles[i].flags & ARTICLE_DELETED) continue;
    ProgressAdvance(done);
    const ArticleEntry& a = Store.articles[i];
    if (FileRunArticle(run, Store.textFile, a.subject, a.author, a.flags, a.length, a.offset) != 0) break;
    filed[done] = i;
    oldFlags[done++] = Store.articles[i].flags;
    MarkFiled(i);
  }
  // Filing into the folder being read grows its text file: it is opened afresh when next needed.
  CloseGroupText();
  return done;
}

}  // namespace

long FileArticles(int32_t from, int32_t to, const char* name, const char* file) {
  long n = CountLive(from, to);
  if (n == 0 || Store.currentGroup == nullptr) return 0;
  if (IsLoadedFolder(name)) ReserveArticles(static_cast<int32_t>(n));
  FilingRun run;
  if (BeginFiling(&run, name, file, Store.currentGroup->flags) != 0) return -1;
  int32_t* filed = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(n)));
  int* oldFlags = static_cast<int*>(MemAlloc(sizeof(int) * static_cast<size_t>(n)));
  ProgressBegin("Saving articles ...", n);
  long done = FileLiveArticles(&run, from, to, filed, oldFlags);
  // The articles the folder really holds keep their marks; those a failure
  // took back out again (all of them when the run was undone whole) get
  // their old flags back, so none is dropped from the spool unfiled.
  long kept = EndFiling(&run) == 0 ? run.filed : 0;
  for (long k = kept; k < done; k++) SetArticleFlags(filed[k], oldFlags[k]);
  if (kept < done) done = kept > 0 ? kept : -1;
  ProgressEnd();
  MemFree(filed);
  MemFree(oldFlags);
  return done;
}

// ---- Editing a folder article ----------------------------------------------------

namespace {

// Copies the current article into a new temporary file. 0, or -1 after a
// "File Error" box: a copy cut short by a read error would replace the
// article with its start, so only a whole copy goes to the editor.
int CopyToTemporary(char* temporary) {
  temporary[0] = '\0';
  if (OpenGroupText() != 0) return -1;
  SpoolPath(temporary, AreaFolders, PATH_TEMPORARY, nullptr);
  DosFile* out = temporary[0] != '\0' ? DosOpen(temporary, "wbx") : nullptr;
  if (out == nullptr) {
    CloseGroupText();
    ShowFileError("create", temporary);
    return -1;
  }
  const ArticleEntry* a = Store.currentArticle;
  int64_t copied = 0;
  int r = DosSeek(Store.textFile, a->offset, SEEK_SET);
  if (r == 0) r = CopyArticle(Store.textFile, out, a->length, nullptr, &copied);
  bool readFailed = r == 0 && (copied != a->length || DosError(Store.textFile));
  CloseGroupText();
  if (DosClose(out) != 0 || readFailed) r = -1;
  if (r != 0) {
    char path[PATH_SIZE];
    SpoolPath(path, AreaFolders, PATH_TEXT, Store.currentGroup->file);
    ShowFileErrorMessage(readFailed ? "Error reading from %s!" : "Error writing to %s!", readFailed ? path : temporary);
  }
  return r;
}

// Files the edited temporary file at the folder's end, its subject and author
// read from its headers (an own message keeps its old author when they name
// no recipient). 0 when filed.
int FileEdited(const char* temporary, int own, const char* oldAuthor) {
  DosFile* in = DosOpen(temporary, "rb");
  if (in == nullptr) return -1;
  const GroupEntry* folder = Store.currentGroup;
  int r = FileArticle(in, nullptr, own ? oldAuthor : nullptr, own | FILE_FROM_TEXT_FILE, -1, 0, folder->name,
                      folder->file, folder->flags);
  DosClose(in);
  return r;
}

}  // namespace

int EditFolderArticle(bool moveToEnd) {
  if (Store.area != AreaFolders || Store.currentArticle == nullptr || Store.currentGroup == nullptr) return -1;
  char temporary[PATH_SIZE];
  if (CopyToTemporary(temporary) != 0) {
    if (temporary[0] != '\0') DosRemove(temporary);
    return -1;
  }
  int32_t old = Store.currentArticleIndex;
  int own = Store.currentArticle->flags & ARTICLE_OWN;
  char oldAuthor[HEADER_TEXT_SIZE];
  CopyName(oldAuthor, sizeof oldAuthor, Store.currentArticle->author ? Store.currentArticle->author : "");
  RunEditor(temporary);
  int r = FileEdited(temporary, own, oldAuthor);
  DosRemove(temporary);
  if (r != 0) return -1;
  RemoveArticle(old, moveToEnd);
  return 0;
}
