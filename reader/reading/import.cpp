// Import and write-to-file. Import asks for a file name with DOS wildcards
// and whether the files count as news or mail, then for each match its
// subject, author and folder, and files it like a saved article (a host text
// file's LF line ends become CR LF). Write-to-file copies the current article,
// with or without its header, into a file the user names, creating,
// overwriting or appending to it; the name is remembered for the next time.
// One part of an article (an attachment) is written the same way, decoded.
#include "reader/reading/import.h"

#include <cstdio>
#include <cstring>

#include "kit/screen/prompt.h"
#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/mimeparts.h"
#include "store/replace.h"

namespace {

const char kWideLine[] = "                                             ";  // 45 blanks widen a box
const char kImportFormat[] = "Enter the %s of the article to import.%s|%s|%s: |%s";
enum { PROMPT_TEXT_SIZE = 256 };

// Asks for the file pattern and the kind. 0 with kind set, -1 when cancelled.
int AskPattern(char* pattern, int* kind) {
  ShowPromptKeys("Cancel", "Mail");
  pattern[0] = '\0';
  int r = PromptBox("Import Articles", kImportFormat, pattern, " &News | &Mail | &Cancel ", "filename",
                    "|Wildcards may be used.", kWideLine, "Filename", "");
  DrawStandingKeys();
  if (r == -2 || r == 2) return -1;
  *kind = r == 0 ? IMPORT_NEWS : IMPORT_MAIL;
  return 0;
}

// One prompt for a text of the imported file; 0, or -1 when skipped.
int AskText(const char* title, const char* what, const char* label, char* text) {
  char initial[PROMPT_TEXT_SIZE];
  snprintf(initial, sizeof initial, "%s", text);
  ShowPromptKeys("Cancel", "OK");
  int r = PromptBox(title, kImportFormat, text, "  OK  | Cancel ", what, "", kWideLine, label, initial);
  DrawStandingKeys();
  return r == -2 || r == 1 ? -1 : 0;
}

const ArticleEntry* ArticleAt(int32_t article) {
  if (article < 0 || Store.articles == nullptr || article >= Store.articleCount) return nullptr;
  return &Store.articles[article];
}

// Asks subject, author and folder for one open file and files it. 0 (filed or
// skipped), 1 (folder choice cancelled), negative (filing failed, reported).
int ImportFile(const char* name, DosFile* file, int64_t size, int32_t group, int32_t article, int kind) {
  char subject[PROMPT_TEXT_SIZE], author[PROMPT_TEXT_SIZE];
  char headerSubject[HEADER_TEXT_SIZE], headerAuthor[HEADER_TEXT_SIZE];
  ReadHeaders(file, headerSubject, headerAuthor, false, size);
  DosSeek(file, 0, SEEK_SET);
  const ArticleEntry* given = ArticleAt(article);
  snprintf(subject, sizeof subject, "%s", given && given->subject ? given->subject : headerSubject);
  if (AskText(name, "subject", "Subject", subject) != 0) return 0;
  snprintf(author, sizeof author, "%s", given && given->author ? given->author : ExtractName(headerAuthor));
  if (AskText(name, "author", "From", author) != 0) return 0;
  const char* proposal = group >= 0 && group < Store.groupCount ? Store.groups[group].name : nullptr;
  const char* folder = nullptr;
  const char* folderFile = nullptr;
  if (ChooseFolder(proposal, &folder, &folderFile, kind) != 0) return 1;
  return FileArticle(file, subject, author, FILE_FROM_TEXT_FILE, size, 0, folder, folderFile, kind);
}

// Imports every ordinary file matching pattern; the number that opened.
// Matches whose full path is too long are reported; *reported says so.
int ImportMatches(const char* pattern, int32_t group, int32_t article, int kind, bool* reported) {
  FindPathRecord found;
  int opened = 0;
  unsigned attributes = DOS_ATTR_READONLY | DOS_ATTR_ARCHIVE;
  for (int r = FindFirstPath(pattern, &found, attributes); r == 0; r = FindNextPath(&found)) {
    DosFile* file = DosOpen(found.path, "rb");
    if (file == nullptr) continue;
    opened++;
    char name[16];
    snprintf(name, sizeof name, "%.12s", found.find.name);
    ImportFile(name, file, found.find.size, group, article, kind);
    DosClose(file);
  }
  ReportTooLongNames(&found);
  *reported = found.tooLong > 0;
  return opened;
}

}  // namespace

int ImportArticles(int32_t group, int32_t article) {
  char pattern[PATH_SIZE];
  int kind = IMPORT_MAIL;
  for (;;) {
    if (AskPattern(pattern, &kind) != 0) return 0;
    bool tooLong = false;
    if (ImportMatches(pattern, group, article, kind, &tooLong) > 0) return 1;
    if (tooLong) return 0;
    int r = ShowFileError("open", pattern, true);
    if (r == -2 || r == 1) return 0;
  }
}

// ---- Write to file ------------------------------------------------------------

namespace {

// The last name entered in the write-to-file box (at most 79 characters),
// the box's initial text the next time.
char OutputName[80];

// Asks for the file name and whether to keep the header. 0 with withHeader
// set, -1 when cancelled.
int AskOutputName(bool offerNoHeader, bool* withHeader) {
  char initial[sizeof OutputName];
  snprintf(initial, sizeof initial, "%s", OutputName);
  ShowPromptKeys("Cancel", offerNoHeader ? "Header" : "OK");
  const char* buttons = offerNoHeader ? "!   &Header  | &No Header |   &Cancel  " : "!   &OK   |  &Cancel ";
  int r = PromptBox("Write Article", "Enter the complete filename for the article.|%s|Filename: |%s", OutputName,
                    buttons, kWideLine, initial);
  DrawStandingKeys();
  if (r == -2 || r == (offerNoHeader ? 2 : 1)) return -1;
  *withHeader = !(offerNoHeader && r == 1);
  return 0;
}

// "wb" or "ab" for an existing file as the user chooses; nullptr when cancelled.
const char* OutputMode(const char* name) {
  if (!DosIsFile(name)) return "wb";
  ShowPromptKeys("Cancel", "Append");
  int r = PromptBox("Write Article", "File %s already exists!", nullptr, "! &Overwrite | &Append | &Cancel ", name);
  DrawStandingKeys();
  if (r == 2 || r == -2) return nullptr;
  return r == 0 ? "wb" : "ab";
}

}  // namespace

namespace {

// Asks about an existing file (overwrite or append) and opens the output for
// the remembered name. 0 opened, 1 cancelled, -1 after a shown failure.
int OpenWriteOutput(UserFile* out) {
  const char* name = OutputName;
  const char* mode = name[0] != '\0' ? OutputMode(name) : "wb";
  if (mode == nullptr) return 1;
  if (OpenGroupText() != 0) return -1;
  ProgressBegin("Writing article to disk ...", 1);  // before the output exists: it may need memory
  if (BeginUserFile(out, name, mode[0] == 'a') != 0) {
    ProgressEnd();
    ShowFileError("create", name);
    return -1;
  }
  return 0;
}

// Puts the output in place when r is 0, else takes it back. 0, or -1 after a
// shown failure.
int CloseWriteOutput(UserFile* out, int r) {
  if (FinishUserFile(out, r == 0) != 0) r = -1;
  ProgressEnd();
  if (r != 0) {
    ShowFileError("write", OutputName);
    return -1;
  }
  return 0;
}

// The part's own file name without any directory, as the proposed name.
void ProposePartName(const MimePart* part) {
  const char* name = part->name;
  for (const char* p = part->name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') name = p + 1;
  if (name[0] != '\0') snprintf(OutputName, sizeof OutputName, "%s", name);
}

}  // namespace

int WriteArticleToFile(const char* text) {
  const ArticleEntry* article = Store.currentArticle;
  if (article == nullptr) return 0;
  bool withHeader = true;
  if (AskOutputName(text != nullptr, &withHeader) != 0) return 0;
  UserFile out;
  int opened = OpenWriteOutput(&out);
  if (opened != 0) return opened < 0 ? -1 : 0;
  long skip = withHeader ? 0 : HeaderLength(text);
  if (skip > article->length) skip = static_cast<long>(article->length);
  int r = DosSeek(Store.textFile, article->offset + skip, SEEK_SET);
  int64_t copied = 0;
  if (r == 0) r = CopyArticle(Store.textFile, out.file, article->length - skip, nullptr, &copied);
  if (copied != article->length - skip) r = -1;
  return CloseWriteOutput(&out, r);
}

int WritePartToFile(const MimeView* view, const MimePart* part) {
  const ArticleEntry* article = Store.currentArticle;
  if (article == nullptr || part == nullptr) return 0;
  ProposePartName(part);
  bool withHeader = true;
  if (AskOutputName(false, &withHeader) != 0) return 0;
  UserFile out;
  int opened = OpenWriteOutput(&out);
  if (opened != 0) return opened < 0 ? -1 : 0;
  return CloseWriteOutput(&out, WritePartBody(Store.textFile, article->offset, view, part, out.file));
}
