// Folders. Owns the folder list folders.tvg outside the folder area (inside
// it the store owns the list and writes it when the area is saved), the rules
// for folder file names and the folder chooser. Filing into a folder is
// filing.cpp's.
//
// Sections: the folder list; file names; the chooser.
#include "reader/reading/folders.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/dialog.h"
#include "kit/screen/prompt.h"
#include "reader/shell/editor.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"

namespace {

const char kWideLine[] = "                                             ";  // 45 blanks widen a box
const char kForbidden[] = "\\/* =+|!@#$^&()[]{};:'\"<>?`~%";               // never in a file name
enum { FILE_NAME_LENGTH = 8 };

char folderName[FOLDER_NAME_SIZE];
char fileName[FOLDER_NAME_SIZE];

}  // namespace

void CopyName(char* out, size_t size, const char* text) { snprintf(out, size, "%s", text ? text : ""); }

// ---- The folder list ---------------------------------------------------------

namespace {

void AddListEntry(FolderList* list, int32_t* capacity, const FolderListEntry& entry) {
  if (list->count == *capacity) {
    *capacity = *capacity ? *capacity * 2 : 16;
    list->entries = static_cast<FolderListEntry*>(
        MemRealloc(list->entries, sizeof(FolderListEntry) * static_cast<size_t>(*capacity)));
  }
  list->entries[list->count++] = entry;
}

// True when only blanks and line ends remain.
bool OnlyBlanksLeft(DosFile* stream) {
  int c;
  while ((c = DosGetc(stream)) != EOF)
    if (c != '\r' && c != '\n' && c != ' ' && c != '\t') return false;
  return !DosError(stream);
}

int ReadListEntries(DosFile* stream, FolderList* list) {
  long header = 0;
  if (ReadGroupLine(stream, 0, &header, nullptr, nullptr, nullptr) != 0) return -2;
  int32_t capacity = 0;
  for (;;) {
    FolderListEntry entry = {nullptr, nullptr, 0, 0};
    int r = ReadGroupLine(stream, 2, &entry.count, &entry.type, &entry.name, &entry.file);
    if (r != 0 || entry.file == nullptr || entry.name[0] == '\0') {
      MemFree(entry.name);
      MemFree(entry.file);
      break;
    }
    AddListEntry(list, &capacity, entry);
  }
  // A line that does not parse ends the list only when nothing but blanks follows.
  return OnlyBlanksLeft(stream) ? 0 : -2;
}

// The folders to compare names with: the store's table in the folder area,
// else folders.tvg (a list that cannot be read has the entries read so far).
void CurrentFolders(FolderList* list) {
  if (Store.area != AreaFolders) {
    LoadFolderList(list);
    return;
  }
  list->owned = false;
  list->count = Store.groupCount;
  list->entries = static_cast<FolderListEntry*>(
      MemAlloc(sizeof(FolderListEntry) * static_cast<size_t>(Store.groupCount > 0 ? Store.groupCount : 1)));
  for (int32_t g = 0; g < Store.groupCount; g++) {
    const GroupEntry& group = Store.groups[g];
    list->entries[g] = {group.name, group.file, group.count, group.flags};
  }
}

char* FolderListPath(char* path) { return SpoolPath(path, AreaFolders, PATH_GROUP_INDEX, nullptr); }

int WriteListEntries(DosFile* out, const FolderList* list) {
  if (WriteGroupCount(out, list->count) != 0) return -1;
  for (int32_t i = 0; i < list->count; i++) {
    const FolderListEntry& e = list->entries[i];
    if (WriteGroupLine(out, e.count, e.type, e.name, e.file) != 0) return -1;
  }
  return 0;
}

// Writes the list beside folders.tvg and puts it in place of it in one step.
// 0 or -1 (folders.tvg untouched).
int WriteFolderList(const FolderList* list) {
  char path[PATH_SIZE], temporary[REPLACE_PATH_SIZE];
  if (FolderListPath(path)[0] == '\0' || ReplacementTempName(path, 'r', temporary, sizeof temporary) != 0) return -1;
  ReplacementFile replacement;
  if (BeginReplacement(&replacement, path, temporary) != 0) return -1;
  if (WriteListEntries(replacement.file, list) != 0) {
    AbandonReplacement(&replacement);
    return -1;
  }
  if (FinishReplacement(&replacement) != 0) return -1;
  return CommitReplacement(&replacement);
}

}  // namespace

bool FolderListExists() {
  char path[PATH_SIZE];
  return DosIsFile(FolderListPath(path)) != 0;
}

int FindListEntry(const FolderList* list, const char* name) {
  for (int32_t i = 0; i < list->count; i++)
    if (strcmp(list->entries[i].name, name) == 0) return i;
  return -1;
}

int CountInFolderList(const char* name, const char* file, int groupFlags, long n) {
  FolderList list = {nullptr, 0, true};
  int r = LoadFolderList(&list);
  if (r == -2 || (r == -1 && FolderListExists())) {
    FreeFolderList(&list);
    return -1;  // a list that cannot be read whole is never rewritten from a part
  }
  int i = FindListEntry(&list, name);
  if (i >= 0) {
    list.entries[i].count += n;
  } else {
    FolderListEntry entry = {MemStrDup(name), MemStrDup(file), n, groupFlags & 0x0F};
    int32_t capacity = list.count;
    AddListEntry(&list, &capacity, entry);
  }
  r = WriteFolderList(&list);
  FreeFolderList(&list);
  return r;
}

int LoadFolderList(FolderList* list) {
  list->entries = nullptr;
  list->count = 0;
  list->owned = true;
  char path[PATH_SIZE];
  DosFile* stream = FolderListPath(path)[0] != '\0' ? DosOpen(path, "rb") : nullptr;
  if (stream == nullptr) return -1;
  int r = ReadListEntries(stream, list);
  DosClose(stream);
  return r;
}

void FreeFolderList(FolderList* list) {
  if (list->owned)
    for (int32_t i = 0; i < list->count; i++) {
      MemFree(list->entries[i].name);
      MemFree(list->entries[i].file);
    }
  MemFree(list->entries);
  list->entries = nullptr;
  list->count = 0;
}

// ---- Folder and file names ----------------------------------------------------------

namespace {

bool IsForbidden(char c) { return c != '\0' && strchr(kForbidden, c) != nullptr; }

bool IsValidFileName(const char* file) {
  size_t length = strlen(file);
  if (length == 0 || length > FILE_NAME_LENGTH || strchr(file, '.') != nullptr) return false;
  for (const char* p = file; *p; p++)
    if (IsForbidden(*p)) return false;
  return true;
}

void LowerCase(char* text) {
  for (char* p = text; *p; p++) *p = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
}

// A candidate from text: lower case, forbidden characters out, only what
// follows the last '.', at most eight characters.
void CleanFileName(const char* text, char* file) {
  char work[FOLDER_NAME_SIZE];
  size_t n = 0;
  for (const char* p = text; *p && n + 1 < sizeof work; p++)
    if (!IsForbidden(*p)) work[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  work[n] = '\0';
  const char* dot = strrchr(work, '.');
  snprintf(file, FOLDER_NAME_SIZE, "%.8s", dot ? dot + 1 : work);
}

// Files of that name that no listed folder owns (a folder whose line was
// lost, or a first filing cut short) are never taken over by a new folder.
// Empty ones, as a failed first filing leaves them, hold nothing to lose.
bool FolderFilesExist(const char* file) {
  char path[PATH_SIZE];
  return DosPathSize(SpoolPath(path, AreaFolders, PATH_ARTICLE_INDEX, file)) > 0 ||
         DosPathSize(SpoolPath(path, AreaFolders, PATH_TEXT, file)) > 0;
}

int SettleFileName(const FolderList* folders, const char* name, char* file) {
  for (int32_t i = 0; i < folders->count; i++) {
    const FolderListEntry& e = folders->entries[i];
    if (strcmp(e.name, name) == 0) {
      if (file[0] != '\0') continue;
      CopyName(file, FOLDER_NAME_SIZE, e.file);
      return 0;
    }
    if (e.file != nullptr && strcmp(e.file, file) == 0) return 1;
  }
  if (IsValidFileName(file)) {
    LowerCase(file);
    // Lower case may make it equal to another folder's file name.
    for (int32_t i = 0; i < folders->count; i++)
      if (folders->entries[i].file && strcmp(folders->entries[i].file, file) == 0 &&
          strcmp(folders->entries[i].name, name) != 0)
        return 1;
    return FolderFilesExist(file) ? 1 : 0;
  }
  char candidate[FOLDER_NAME_SIZE];
  CleanFileName(file[0] != '\0' ? file : name, candidate);
  CopyName(file, FOLDER_NAME_SIZE, candidate);
  return 1;
}

}  // namespace

bool FolderNameFits(const char* name, const char* title) {
  if (strchr(name, '|') == nullptr) return true;
  ShowPromptKeys(nullptr, "OK");
  PromptBox(title, "|A folder name cannot hold a vertical bar.|", nullptr, "  OK  ");
  DrawStandingKeys();
  return false;
}

int FolderFileName(const char* name, char* file) {
  FolderList folders;
  CurrentFolders(&folders);
  int r = SettleFileName(&folders, name, file);
  FreeFolderList(&folders);
  return r;
}

// ---- The chooser ------------------------------------------------------------------

namespace {

DialogItem chooserItems[] = {
    {16, 5, 300, 10, 0, DITEM_TEXT, "Save articles in which folder?"},
    {16, 25, 380, 14, 0, DITEM_EDIT, "&Name: ", FONT_MEDIUM, nullptr, FOLDER_NAME_SIZE - 1},
    {95, 50, 80, 25, DITEM_DEFAULT, DITEM_BUTTON, "  OK  "},
    {241, 50, 80, 25, DITEM_CANCEL, DITEM_BUTTON, " Cancel "},
};
Dialog chooser = {418, 100, 0, 1, 4, chooserItems};
enum { ITEM_NAME = 1, ITEM_CANCEL = 3 };

// The '|'-separated names of the folders, without the one being read (nor
// one with a '|' of its own, from a list edited by hand).
char* PickList() {
  FolderList folders;
  CurrentFolders(&folders);
  size_t size = 1;
  for (int32_t i = 0; i < folders.count; i++) size += strlen(folders.entries[i].name) + 2;
  char* text = static_cast<char*>(MemAlloc(size));
  text[0] = '\0';
  for (int32_t i = 0; i < folders.count; i++) {
    if (Store.area == AreaFolders && i == Store.selectedGroup) continue;
    if (strchr(folders.entries[i].name, '|') != nullptr) continue;
    if (text[0] != '\0') strcat(text, "|");
    strcat(text, folders.entries[i].name);
  }
  FreeFolderList(&folders);
  return text;
}

// Runs the dialog until a name is given. 0, or 1 when cancelled.
int AskFolderName(const char* proposal) {
  char* picks = PickList();
  chooserItems[ITEM_NAME].choices = picks;
  ShowPromptKeys("Cancel", "OK");
  DialogOpen(&chooser);
  int r;
  bool refused = false;  // a refused name comes back for mending
  do {
    DialogSetItem(&chooser, ITEM_NAME, refused ? folderName : proposal ? proposal : Store.rememberedGroup, 0);
    DialogSetFocus(&chooser, ITEM_NAME);
    DialogShow(&chooser, -1, -1, "Save Article");
    r = DialogRun(&chooser);
    if (r == -2 || r == ITEM_CANCEL) break;
    DialogGetItem(&chooser, ITEM_NAME, folderName, sizeof folderName);
    refused = folderName[0] != '\0' && !FolderNameFits(folderName, "Save Article");
  } while (folderName[0] == '\0' || refused);
  DialogClose(&chooser);
  chooserItems[ITEM_NAME].choices = nullptr;
  MemFree(picks);
  if (r == -2 || r == ITEM_CANCEL) {
    DrawStandingKeys();
    return 1;
  }
  RememberGroupName(folderName);
  return 0;
}

// Asks for a file name until one is settled. 0 (new: the name was asked
// for), or 1 when cancelled.
int AskFileName(bool* isNew) {
  fileName[0] = '\0';
  *isNew = false;
  while (FolderFileName(folderName, fileName) == 1) {
    char candidate[FOLDER_NAME_SIZE];
    CopyName(candidate, sizeof candidate, fileName);
    ShowPromptKeys("Cancel", "OK");
    int r = PromptBox("Save Article", "Enter filename for new folder.|%s|File: |%s", fileName, "  OK  | Cancel ",
                      kWideLine, candidate);
    DrawStandingKeys();
    if (r == -2 || r == 1) return 1;
    *isNew = true;
  }
  return 0;
}

}  // namespace

int ChooseFolder(const char* proposal, const char** name, const char** file, int flags) {
  if (AskFolderName(proposal) != 0) return 1;
  bool isNew = false;
  if (AskFileName(&isNew) != 0) return 1;
  DrawStandingKeys();
  if (Store.area == AreaFolders && isNew) AddFolderEntry(folderName, fileName, flags);  // joins the table at once
  *name = folderName;
  *file = fileName;
  return 0;
}
