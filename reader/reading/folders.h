// Folders and filing: the folder list folders.tvg, folder and file names, the
// folder chooser, and filing articles into a folder (text appended between
// separator lines, an index record added, the folder list brought up to date).
#pragma once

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

// Bits of FileArticle's flags besides the own-message bit.
enum { FILE_FROM_TEXT_FILE = 0x100 };  // a host text file: lone LF ends become CR LF

// Files one article of source (length -1: to its end) at offset into the
// folder: its text and index record, then the folder list. subject and author
// nullptr: taken from its headers. 0, or negative after a reported failure
// (nothing filed).
int FileArticle(DosFile* source, const char* subject, const char* author, int flags, int64_t length,
                int64_t offset, const char* name, const char* file, int groupFlags);

// Files the articles from .. to - 1 of the table that are not deleted, in
// order, into the folder; marks each filed one (filed outside the folder
// area, deleted with the move setting). The number filed, or negative when
// the run failed (nothing filed, no marks).
long FileArticles(int32_t from, int32_t to, const char* name, const char* file);

// Edits the current folder article in the external editor and files the
// result into the same folder in its place (moveToEnd: at the folder's end).
// 0 when replaced, -1 otherwise.
int EditFolderArticle(bool moveToEnd);
