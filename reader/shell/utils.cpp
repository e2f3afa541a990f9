// Reader utilities: the path table of the spool and folder files, key
// reading, the title line and the standing key labels, yes/no questions, the
// single progress window, directory searches yielding full paths, the local
// time and the header/body split of an article text.
#include "reader/shell/utils.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/progress.h"
#include "kit/screen/prompt.h"
#include "reader/shell/entries.h"
#include "reader/shell/settings.h"
#include "store/names.h"

namespace {

enum { LABEL_COUNT = 10, LABEL_SIZE = 8 };
const char kFileErrorTitle[] = "File Error";  // the shared title of a file's failure
const char BLANK_LABEL[] = "       ";

char StandingLabels[LABEL_COUNT][LABEL_SIZE] = {"       ", "       ", "       ", "       ", "       ",
                                                "       ", "       ", "       ", "       ", "       "};
Progress* ProgressWindow = nullptr;

// Prints into buffer; an empty path when the result does not fit.
__attribute__((format(printf, 2, 3))) char* PathPrintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, PATH_SIZE, format, args);
  va_end(args);
  if (n < 0 || n >= PATH_SIZE) buffer[0] = '\0';
  return buffer;
}

// Drive of a directory setting: its letter when it starts with "X:", else C:
// (a path beginning with '\' and a relative path both live on drive C:).
char DirectoryDrive(const char* dir) {
  if (dir && dir[0] && dir[1] == ':') return dir[0];
  return 'c';
}

char* TemporaryPath(char* buffer, int area) {
  const char* dir = area == AreaFolders ? Settings.folder : Settings.spool;
  if (DosMakeTempName(DirectoryDrive(dir), buffer, PATH_SIZE) != 0) buffer[0] = '\0';
  return buffer;
}

// Paths that do not depend on the area; nullptr when kind is not one of them.
char* CommonPath(char* buffer, int kind) {
  const char* spool = Settings.spool;
  const char* folder = Settings.folder;
  switch (kind) {
    case PATH_SEQUENCE: return PathPrintf(buffer, "%s\\%s", folder, kSequenceName);
    case PATH_SEQUENCE_WORKING: return PathPrintf(buffer, "%s\\%s", folder, kSequenceTempName);
    case PATH_ACTION: return PathPrintf(buffer, "%s\\%s", spool, kActionFileName);
    case PATH_ACTION_WORKING: return PathPrintf(buffer, "%s\\%s", spool, kActionFileTemp);
    case PATH_MAIL_SIG: return PathPrintf(buffer, "%s\\%s", folder, kMailSignatureName);
    case PATH_NEWS_SIG: return PathPrintf(buffer, "%s\\%s", folder, kNewsSignatureName);
    case PATH_SUBSCRIPTION: return PathPrintf(buffer, "%s\\%s", spool, kSubscriptionName);
    case PATH_LOCK: return PathPrintf(buffer, "%s\\%s", spool, kLockName);
    case PATH_MIME_PREAMBLE: return PathPrintf(buffer, "%s\\%s", folder, kMimePreambleName);
    case PATH_INDEXER_JOURNAL: return PathPrintf(buffer, "%s\\%s", spool, kIndexerJournalName);
    case PATH_OUTGOING_WORKINGS: return PathPrintf(buffer, "%s\\%s", spool, kOutgoingTemps);
    default: return nullptr;
  }
}

// Paths of the outgoing queue named by name; nullptr when kind is not one of them.
char* OutgoingPath(char* buffer, int kind, const char* name) {
  switch (kind) {
    case PATH_ALL_REPLIES: return PathPrintf(buffer, "%s\\%s*", Settings.spool, kOutgoingPrefix);
    case PATH_OUTGOING: return PathPrintf(buffer, "%s\\%s%s", Settings.spool, kOutgoingPrefix, name);
    case PATH_OUTGOING_WORKING:
      return PathPrintf(buffer, "%s\\%s%s%s", Settings.spool, kOutgoingTempPrefix, name, kOutgoingTempSuffix);
    default: return nullptr;
  }
}

char* NewsAreaPath(char* buffer, int kind) {
  const char* name = nullptr;
  switch (kind) {
    case PATH_ARTICLE_INDEX: name = kArticleIndexName; break;
    case PATH_GROUP_INDEX: name = kGroupIndexName; break;
    case PATH_NEWS_TEXT: name = kNewsTextName; break;
    case PATH_MAIL_TEXT: name = kMailTextName; break;
    case PATH_NEWS_INDEX: name = kNewsIndexName; break;
    case PATH_JOURNAL: name = kReaderNewsJournalName; break;
    case PATH_AREA_TEMPORARIES: name = kReaderNewsTemps; break;
    default: return buffer;
  }
  return PathPrintf(buffer, "%s\\%s", Settings.spool, name);
}

char* FolderAreaPath(char* buffer, int kind, const char* file) {
  switch (kind) {
    case PATH_GROUP_INDEX: return PathPrintf(buffer, "%s\\%s", Settings.folder, kFolderListName);
    case PATH_JOURNAL: return PathPrintf(buffer, "%s\\%s", Settings.folder, kReaderFolderJournalName);
    case PATH_AREA_TEMPORARIES: return PathPrintf(buffer, "%s\\%s", Settings.folder, kReaderFolderTemps);
    case PATH_ARTICLE_INDEX:
      return file ? PathPrintf(buffer, "%s\\%s.%s", Settings.folder, file, kFolderIndexExtension) : buffer;
    case PATH_TEXT:
    case PATH_NEWS_TEXT:
    case PATH_MAIL_TEXT:
      return file ? PathPrintf(buffer, "%s\\%s.%s", Settings.folder, file, kFolderTextExtension) : buffer;
    default: return buffer;
  }
}

char* RepliesAreaPath(char* buffer, int kind, const char* file) {
  switch (kind) {
    case PATH_TEXT:
    case PATH_NEWS_TEXT:
    case PATH_MAIL_TEXT: return file ? PathPrintf(buffer, "%s\\%s", Settings.spool, file) : buffer;
    case PATH_NEWS_REPLIES: return PathPrintf(buffer, "%s\\%s%c*", Settings.spool, kOutgoingPrefix, 'n');
    case PATH_MAIL_REPLIES: return PathPrintf(buffer, "%s\\%s%c*", Settings.spool, kOutgoingPrefix, 'm');
    case PATH_SENT_REPLIES: return PathPrintf(buffer, "%s\\%s%c*", Settings.spool, kOutgoingPrefix, 's');
    default: return buffer;
  }
}

// Appends the found name to the pattern's directory part; -1 when it does not fit.
int JoinFoundName(FindPathRecord* record) {
  size_t nameLength = strlen(record->find.name);
  if (static_cast<size_t>(record->dirLength) + nameLength >= PATH_SIZE) return -1;
  memcpy(record->path + record->dirLength, record->find.name, nameLength + 1);
  return 0;
}

// Skips found names whose full path would not fit, so no truncated path is
// handed out, and counts them so that the caller can say so.
int NextFittingName(FindPathRecord* record, int found) {
  while (found == 0 && JoinFoundName(record) != 0) {
    if (record->tooLong++ == 0) snprintf(record->tooLongName, PATH_SIZE, "%s", record->find.name);
    found = DosFindNext(&record->find);
  }
  return found == 0 ? 0 : -1;
}

void CopyLabel(char* out, const char* label) { snprintf(out, LABEL_SIZE, "%s", label ? label : BLANK_LABEL); }

}  // namespace

char* SpoolPath(char* buffer, int area, int kind, const char* name) {
  buffer[0] = '\0';
  if (kind == PATH_TEMPORARY) return TemporaryPath(buffer, area);
  if (CommonPath(buffer, kind) || OutgoingPath(buffer, kind, name)) return buffer;
  switch (area) {
    case AreaNews: return NewsAreaPath(buffer, kind);
    case AreaFolders: return FolderAreaPath(buffer, kind, name);
    case AreaReplies: return RepliesAreaPath(buffer, kind, name);
    default: return buffer;
  }
}

// ---- Keys, searches, time -------------------------------------------------

int ReadKeyCode(int* character) {
  unsigned key = ReadKey();
  *character = static_cast<int>(key & 0xFF);
  return static_cast<int>((key >> 8) & 0xFF);
}

int FindFirstPath(const char* pattern, FindPathRecord* record, unsigned attributes) {
  record->tooLong = 0;
  record->tooLongName[0] = '\0';
  if (strlen(pattern) >= PATH_SIZE) return -1;  // its directory part would be cut
  snprintf(record->path, PATH_SIZE, "%s", pattern);
  const char* slash = strrchr(record->path, '\\');
  const char* forward = strrchr(record->path, '/');
  if (forward && (!slash || forward > slash)) slash = forward;
  const char* colon = strchr(record->path, ':');
  const char* end = slash ? slash + 1 : colon ? colon + 1 : record->path;
  record->dirLength = static_cast<int>(end - record->path);
  return NextFittingName(record, DosFindFirst(pattern, attributes, &record->find));
}

int FindNextPath(FindPathRecord* record) { return NextFittingName(record, DosFindNext(&record->find)); }

void ReportTooLongNames(const FindPathRecord* record) {
  if (record->tooLong == 0) return;
  ShowPromptKeys(nullptr, "OK");
  if (record->tooLong == 1)
    PromptBox(kFileErrorTitle, "|Cannot %s file:||%s|(name too long)|", nullptr, "  OK  ", "open", record->tooLongName);
  else
    PromptBox(kFileErrorTitle, "|Cannot %s file:||%s|and %ld more (name too long)|", nullptr, "  OK  ", "open",
              record->tooLongName, record->tooLong - 1);
  DrawStandingKeys();
}

void CurrentLocalTime(struct tm* out) {
  time_t now = time(nullptr);
  localtime_r(&now, out);
  out->tm_year += 1900;
}

// ---- Screen helpers -------------------------------------------------------

void ClearTextArea() { ClearArea(0, Settings.topgap, Settings.width, Settings.height - Settings.bottomgap, 0); }

void ProgressBegin(const char* text, long steps) {
  if (ProgressWindow) ProgressClose(ProgressWindow);
  ProgressWindow = ProgressOpen(2, Settings.width / 2 - 150, Settings.height / 2 - 14, 3, 0, steps, text);
}

void ProgressTitle(char* out, size_t size, const char* verb, const char* name) {
  if (name != nullptr && name[0] != '\0')
    snprintf(out, size, "%s %s ...", verb, name);
  else
    snprintf(out, size, "%s ...", verb);
}

void ProgressAdvance(long position) { ProgressStep(ProgressWindow, position); }

void ProgressEnd() {
  ProgressClose(ProgressWindow);
  ProgressWindow = nullptr;
}

int ShowFileError(const char* verb, const char* path, bool withCancel) {
  ShowPromptKeys(withCancel ? "Cancel" : nullptr, "OK");
  int r = PromptBox(kFileErrorTitle, "|Cannot %s file:||%s|", nullptr, withCancel ? "  OK  | Cancel " : "  OK  ", verb,
                    path);
  DrawStandingKeys();
  return r;
}

void ShowFileErrorMessage(const char* format, const char* path) {
  ShowPromptKeys(nullptr, "OK");
  PromptBox(kFileErrorTitle, format, nullptr, "  OK  ", path);
  DrawStandingKeys();
}

bool AskYesNo(const char* question) {
  ShowPromptKeys("No", "Yes");
  int r = PromptBox(question, " ", nullptr, " &No | &Yes ");
  DrawStandingKeys();
  return r == 1 || r == -1;
}

void ShowPromptKeys(const char* f9, const char* f10) { ShowPromptKeys(nullptr, f9, f10); }

void ShowPromptKeys(const char* f8, const char* f9, const char* f10) {
  const char* labels[LABEL_COUNT] = {};
  labels[7] = f8;
  labels[8] = f9;
  labels[9] = f10;
  DrawKeyLabels(labels);
}

void SetKeyLabels(const char* const labels[10]) {
  for (int i = 0; i < LABEL_COUNT; i++) CopyLabel(StandingLabels[i], labels ? labels[i] : nullptr);
}

void DrawStandingKeys() {
  const char* labels[LABEL_COUNT];
  for (int i = 0; i < LABEL_COUNT; i++) labels[i] = StandingLabels[i];
  DrawKeyLabels(labels);
}

void TitleParts(const char* left, const char* right, bool showFreeMemory, char leftOut[76], char rightOut[40]) {
  snprintf(leftOut, 76, "%.75s", left ? left : ProgramTitle);
  if (right)
    snprintf(rightOut, 40, " %.34s", right);
  else if (showFreeMemory)
    snprintf(rightOut, 40, "  FreeMem:%lu", static_cast<unsigned long>(MemFreeBytes()));
  else
    rightOut[0] = '\0';
}

void DrawTitle(const char* left, const char* right, bool showFreeMemory) {
  char leftPart[76], rightPart[40];
  TitleParts(left, right, showFreeMemory, leftPart, rightPart);
  DrawTitleLine(leftPart, rightPart);  // always a right part, so the left text starts at x 0
}

long HeaderLength(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while ((p = strchr(p, '\n')) != nullptr && p[1] != '\r') p++;
  if (!p) return 0;
  p += 2;
  while (*p == '\r' || *p == '\n') p++;
  return static_cast<long>(p - text);
}
