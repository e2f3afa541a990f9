// The group store: the one loaded area of the reader (news and mail, folders or
// replies) with its group and article tables, current group and article, the
// open text file of the current group and the dirty flag; loading, kill
// processing, compaction and saving. Only this module writes an area's index
// files, compacts its text files and frees its tables.
#pragma once

#include <cstdint>

#include "kit/dos.h"
#include "reader/shell/entries.h"

// Invariants: the articles of group g occupy first .. first + count - 1. In
// AreaNews the table holds all groups' articles in group order, mail groups
// first; in AreaFolders only the loaded folder's (first = 0); in AreaReplies
// the three reply groups' files. Counts are 32-bit inside the program.
struct GroupStore {
  int area;  // AreaNews, AreaFolders, AreaReplies, or -1
  GroupEntry* groups;
  int32_t groupCount;
  int32_t groupCapacity;
  ArticleEntry* articles;
  int32_t articleCount;
  int32_t articleCapacity;
  int32_t selectedGroup;
  GroupEntry* currentGroup;
  int32_t currentArticleIndex;
  ArticleEntry* currentArticle;
  int32_t loadedFolder;
  bool dirty;
  DosFile* textFile;
  const char* currentFolderFile;
  int64_t textSize;  // bytes of the open text file
  int textFormat;    // one of the TEXT_* formats below
  // The name of the last news-area group opened (at most 79 characters);
  // emptied by each RunMode, kept by ResetStore for the main screen's import.
  char rememberedGroup[80];
};

// How the articles of a text file are delimited (decided by its first byte and
// the kind of its groups). The separated mail and news texts of the spool may
// go on, after their last enclosed article, in the format a fetcher appends
// (mailbox or bare news); a folder's separated text may not.
enum { TEXT_SEPARATED, TEXT_MAILBOX, TEXT_BARE_NEWS, TEXT_PLAIN, TEXT_SEPARATED_MAIL, TEXT_SEPARATED_NEWS };

extern GroupStore Store;

void ResetStore();

// The current selection: only these operations change the current group and
// article. EnterArea starts an area's run with no group and an empty
// remembered group name; SelectGroup of another group closes its open text
// and forgets the current article.
// SelectGroup and SelectArticle give 0, or -1 (nothing changed) for an index
// outside the table or the current group.
void EnterArea(int area);
int SelectGroup(int32_t index);
void ForgetGroup();
int SelectArticle(int32_t index);
void ForgetArticle();
// Exchanges folders a and b (both inside the table) and selects b; the loaded
// folder follows its entry, so that the save writes its table to its files.
void SwapFolders(int32_t a, int32_t b);
// Exchanges the current article of the loaded folder with its neighbour above
// (up) or below and keeps it current; marks the folder's text and index
// changed. 0, or -1 (nothing moved) outside the folder area, without a current
// article or at either end of the folder.
int MoveCurrentArticle(bool up);

// The marks: screens change an article's flags and a folder's name only
// through these. SetArticleFlags gives article index (inside the table) the
// flags and, when they changed, notes the group holding it changed; true when
// they changed. NoteGroupChanged marks the group's index for the save and the
// store dirty. RenameGroup gives group index a copy of name.
bool SetArticleFlags(int32_t index, int flags);
void NoteGroupChanged(GroupEntry* group);
void RenameGroup(int32_t index, const char* name);
// Filing in the folder area: AddFolderEntry appends a new, empty folder to the
// group table (its type from flags' low bits) and gives its index;
// AppendArticle adds an article entry with copies of subject and author at the
// table's end; CountFolderArticles adds n (taken away when negative) to group
// index's count, and with note marks the store dirty and the loaded folder's
// index changed; TruncateArticles drops the entries from count on, as a failed
// filing takes back what it appended.
int32_t AddFolderEntry(const char* name, const char* file, int flags);
void AppendArticle(const char* subject, const char* author, int flags, int64_t offset, int64_t length);
void CountFolderArticles(int32_t index, int32_t n, bool note);
void TruncateArticles(int32_t count);
// The group name the main screen's import proposes (at most 79 characters kept).
void RememberGroupName(const char* name);
// In the replies area the current reply's length becomes its open file's size
// (the editor may have changed the file since the area was loaded).
void RefreshReplyLength();

// The store's own sanity check: the area is one of the areas, the tables fit
// their capacities, the current group and article point into them (the
// article inside the group's range), the groups' counts add up to the article
// table, flags stay within their bits and a group marked changed has the
// store dirty. 0, or -1 with message (STORE_MESSAGE_SIZE bytes) naming the
// first fault. StoreCheckpoint runs it when TVK_STORE_CHECK is set (the tests
// set it) and ends the run through ReaderExit on a fault; the screens call it
// before each command key.
int StoreCheck(char* message);
void StoreCheckpoint();

// Room for room more entries in the group (article) table, the current entry
// kept; new entries are empty.
void ReserveGroups(int32_t room);
void ReserveArticles(int32_t room);
int LoadArea(bool atStartUp);
int LoadGroupIndex(char* message);
int LoadArticleIndex(char* message);
int OpenGroup();
int OpenGroupText();
// The path of the current group's text file (empty without a current group).
char* GroupTextPath(char* buffer);
void CloseGroupText();
void KillMatching(const char* text, bool bySubject);
void SaveStore();
void CloseStore(bool save);
void DeleteNews(bool removeFiles);
void FreeArticles();
// Takes article index of the loaded folder out of the table, after an edited
// copy of it was filed at the end: the copy moves into its place (atEnd false)
// or stays at the end, the later articles moving up (atEnd true). The copy
// becomes the current article.
void RemoveArticle(int32_t index, bool atEnd);
void FreeGroups();
void ShowStoreError(const char* text);
// SpoolPath for the store's own files: the current folder's index and text
// (AreaFolders), the current reply's file (AreaReplies).
char* StoreFilePath(char* buffer, int area, int kind);
DosFile* OpenSpoolFile(int area, int kind, int mode, char* path, char* message);

// 0 when the article's bytes lie inside the open text file and begin where an
// article begins (after a separator line, or at a "From " / "Path: " line);
// -1 otherwise, when the index no longer matches the file. The viewer shows
// "[Load error!]" instead of reading such an article.
int CheckArticlePlace(const ArticleEntry* article);

// Puts a written, committed and closed temporary file in place of target in
// one step (count > 0), or removes target and the temporary file (count 0).
// 0, or -1 with target untouched and the temporary file removed.
int ReplaceFile(const char* target, const char* temporary, long count);
