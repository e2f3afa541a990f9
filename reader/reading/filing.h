// Filing articles into a folder: text appended between separator lines, an
// index record added, the folder list brought up to date; and the editing of
// a folder article.
#pragma once

#include <cstdint>

#include "kit/dos.h"

// Bits of FileArticle's flags besides the own-message bit.
enum { FILE_FROM_TEXT_FILE = 0x100 };  // a host text file: lone LF ends become CR LF

// Files one article of source (length -1: to its end) at offset into the
// folder: its text and index record, then the folder list. subject and author
// nullptr: taken from its headers. 0, or negative after a reported failure
// (nothing filed).
int FileArticle(DosFile* source, const char* subject, const char* author, int flags, int64_t length, int64_t offset,
                const char* name, const char* file, int groupFlags);

// Files the articles from .. to - 1 of the table that are not deleted, in
// order, into the folder; marks each filed one (filed outside the folder
// area, deleted with the move setting). The number filed, or negative when
// the run failed (nothing filed, no marks).
long FileArticles(int32_t from, int32_t to, const char* name, const char* file);

// Edits the current folder article in the external editor and files the
// result into the same folder in its place (moveToEnd: at the folder's end).
// 0 when replaced, -1 otherwise.
int EditFolderArticle(bool moveToEnd);
