// Folders: the folder list folders.tvg, folder and file names and the folder
// chooser. Filing articles into a folder is reader/reading/filing.h's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/dos.h"

enum { FOLDER_NAME_SIZE = 80 };

// One line of the folder list.
struct FolderListEntry {
  char* name;
  char* file;
  long count;
  int type;
};

// The folder list as read from folders.tvg (entries owned), or a view of the
// store's folder table in the folder area (entries not owned).
struct FolderList {
  FolderListEntry* entries;
  int32_t count;
  bool owned;
};

// Reads folders.tvg. 0; -1 when it cannot be opened (the list is empty); -2
// when it is corrupt (entries read before the fault are kept).
int LoadFolderList(FolderList* list);
void FreeFolderList(FolderList* list);
bool FolderListExists();
// The entry of the folder of this name, or -1.
int FindListEntry(const FolderList* list, const char* name);
// Adds n to the count of folder name in folders.tvg, adding the folder (file,
// type from groupFlags) when the list has none of that name. 0, or -1 when
// the list cannot be read whole or written.
int CountInFolderList(const char* name, const char* file, int groupFlags, long n);
// A folder or file name into out (size bytes), cut to fit; "" for none.
void CopyName(char* out, size_t size, const char* text);

// False, after a message in a box of that title, for a name holding '|',
// which would split it in the pick list and in message boxes.
bool FolderNameFits(const char* name, const char* title);

// 0 when file (FOLDER_NAME_SIZE bytes) is settled: an existing folder's file
// name was filled in, or the given one is valid and no other folder's. 1 when
// the user must be asked: file then holds a candidate.
int FolderFileName(const char* name, char* file);

// Asks for the destination folder (proposal nullptr: the remembered group
// name), and for a new folder its file name. 0 with *name and *file pointing
// into this module's buffers, 1 when the user cancelled.
int ChooseFolder(const char* proposal, const char** name, const char** file, int flags);
