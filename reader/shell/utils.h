// Reader utilities every screen uses: the spool and folder file paths, key
// reading, title and key lines, yes/no questions, the progress window,
// directory searches yielding full paths, the local time and the header/body
// split of an article text.
#pragma once

#include <cstddef>
#include <ctime>

#include "kit/dos.h"
#include "reader/shell/settings.h"

enum PathKind {
  PATH_SEQUENCE,
  PATH_ACTION,
  PATH_TEMPORARY,
  PATH_MAIL_SIG,
  PATH_NEWS_SIG,
  PATH_SUBSCRIPTION,
  PATH_LOCK,
  PATH_MIME_PREAMBLE,
  PATH_ARTICLE_INDEX,
  PATH_GROUP_INDEX,
  PATH_NEWS_TEXT,
  PATH_MAIL_TEXT,
  PATH_NEWS_INDEX,
  PATH_TEXT,  // folder text (AreaFolders) or reply file (AreaReplies)
  PATH_NEWS_REPLIES,
  PATH_MAIL_REPLIES,
  PATH_SENT_REPLIES,
  PATH_ALL_REPLIES,        // every outgoing file of the spool (a pattern)
  PATH_OUTGOING,           // a queued file; name is its kind letter and number ("m07")
  PATH_OUTGOING_WORKING,   // a queued file's working name; name is its extension
  PATH_OUTGOING_WORKINGS,  // every working file of the queue (a pattern)
  PATH_SEQUENCE_WORKING,   // outgoing.seq's working name
  PATH_ACTION_WORKING,     // incoming.act's rewrite
  PATH_JOURNAL,            // the journal of the area's save (news or folders)
  PATH_INDEXER_JOURNAL,    // the journal of the indexer's commits
  PATH_AREA_TEMPORARIES,   // the temporary files the area's save writes (a pattern)
};

// Fills buffer (PATH_SIZE bytes) with the path of kind in area; empty when the
// combination has none or the path does not fit. name is the folder's file
// base name for a folder's index and text (AreaFolders), the reply file's name
// for a reply's text (AreaReplies); nullptr for every other path.
char* SpoolPath(char* buffer, int area, int kind, const char* name);

int ReadKeyCode(int* character);  // scan code 0..255

// A directory search yielding full paths. A found name whose full path
// would not fit in PATH_SIZE is passed over and counted in tooLong, its
// name (the first such) kept for the caller's message.
struct FindPathRecord {
  DosFindData find;
  char path[PATH_SIZE];  // directory part of the pattern + the found name
  int dirLength;
  long tooLong;
  char tooLongName[PATH_SIZE];
};
int FindFirstPath(const char* pattern, FindPathRecord* record, unsigned attributes);
int FindNextPath(FindPathRecord* record);
// Shows "File Error" for the names a search passed over as too long, if any.
void ReportTooLongNames(const FindPathRecord* record);

void CurrentLocalTime(struct tm* out);  // tm_year is the full year
void ClearTextArea();
void ProgressBegin(const char* text, long steps);
// "<verb> <name> ..." for a progress window, or "<verb> ..." without a name.
void ProgressTitle(char* out, size_t size, const char* verb, const char* name);
void ProgressAdvance(long position);
void ProgressEnd();
bool AskYesNo(const char* question);
// The shared "File Error" box: "Cannot <verb> file:" and the path, with the
// buttons "  OK  " (or "  OK  | Cancel "); PromptBox's answer.
int ShowFileError(const char* verb, const char* path, bool withCancel = false);
// The same box with another text: format holds one %s, for the path.
void ShowFileErrorMessage(const char* format, const char* path);
// The key line of an open prompt: only its own labels, the others empty.
void ShowPromptKeys(const char* f9, const char* f10);
void ShowPromptKeys(const char* f8, const char* f9, const char* f10);
void SetKeyLabels(const char* const labels[10]);
void DrawStandingKeys();  // DrawKeyLabels with the standing labels
void DrawTitle(const char* left, const char* right, bool showFreeMemory);
// The two texts DrawTitle passes to the title line: left cut to 75 characters
// (the program title when none), right as " " + its first 34 characters, or
// "  FreeMem:%lu", or empty.
void TitleParts(const char* left, const char* right, bool showFreeMemory, char leftOut[76], char rightOut[40]);
long HeaderLength(const char* text);
