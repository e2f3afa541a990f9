// The outgoing file: queue names and outgoing.seq, Date and Message-ID, the
// header block, the bodies, and the step that puts a finished file in place.
#include "reader/writing/outgoing.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/prompt.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/mime.h"
#include "store/headers.h"
#include "store/records.h"
#include "store/replace.h"

namespace {

enum { NUMBER_COUNT = OUTGOING_MAX_NUMBER + 1, COPY_CHUNK = 16384, TIME_TEXT_SIZE = 160 };

char TimeText[TIME_TEXT_SIZE];  // DateText and MessageIdText

// ---- Sequence counter ------------------------------------------------------

// The number outgoing.seq holds: its first two characters read as decimal
// digits; 0 when the file is missing, holds no digits or a number above 98;
// -1 when it is there but cannot be read (numbering afresh could reuse a
// number the sending software has not picked up yet).
int ReadSequence(const char* path) {
  DosFile* file = DosOpen(path, "rb");
  if (!file) return DosIsFile(path) ? -1 : 0;
  char digits[3] = {};
  DosRead(digits, 2, file);
  bool failed = DosError(file) != 0;
  DosClose(file);
  if (failed) return -1;
  int n = 0;
  for (int i = 0; i < 2 && digits[i] >= '0' && digits[i] <= '9'; i++) n = n * 10 + (digits[i] - '0');
  return n > OUTGOING_MAX_NUMBER ? 0 : n;
}

// Writes outgoing.seq anew through a temporary file beside it. 0 or -1.
int WriteSequence(const char* path, int next) {
  char temporary[PATH_SIZE];
  SpoolPath(temporary, AreaNews, PATH_SEQUENCE_WORKING, nullptr);
  ReplacementFile file;
  if (temporary[0] == '\0' || BeginReplacement(&file, path, temporary) != 0) return -1;
  DosPrintf(file.file, "%02d", next);
  if (FinishReplacement(&file) != 0) return -1;
  return CommitReplacement(&file);
}

void QueueName(char* path, char kind, int number) {
  char name[16];
  snprintf(name, sizeof name, "%c%02d", kind, number);
  SpoolPath(path, AreaNews, PATH_OUTGOING, name);
}

// True when neither a mail nor a news file of this number is queued, so the
// number (and with it the Message-ID) is not in use.
bool NumberFree(int number) {
  char path[PATH_SIZE];
  QueueName(path, 'm', number);
  if (path[0] == '\0' || DosPathSize(path) >= 0) return false;
  QueueName(path, 'n', number);
  return DosPathSize(path) < 0;
}

// The first free number from first on, wrapping after 98; -1 when none is free.
int FreeNumber(int first) {
  for (int i = 0; i < NUMBER_COUNT; i++) {
    int number = (first + i) % NUMBER_COUNT;
    if (NumberFree(number)) return number;
  }
  return -1;
}

// ---- Date and Message-ID ---------------------------------------------------

const char* const DAY_NAMES[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// "Wed, 5 Mar 2003 09:07:02 GMT" for now.
const char* DateText() {
  struct tm now;
  CurrentLocalTime(&now);
  snprintf(TimeText, sizeof TimeText, "%s, %d %s %04d %02d:%02d:%02d %s", DAY_NAMES[now.tm_wday % 7],
           now.tm_mday, MONTH_NAMES[now.tm_mon % 12], now.tm_year, now.tm_hour, now.tm_min, now.tm_sec,
           Settings.timezone ? Settings.timezone : "GMT");
  return TimeText;
}

// For the outgoing file path: form 0 the Message-ID "<...>", form 1 the
// multipart boundary (the same text without the angle brackets).
const char* MessageIdText(const char* path, int form) {
  const char* dot = strrchr(path, '.');
  const char* digits = dot && dot[1] ? dot + 2 : "";
  struct tm now;
  CurrentLocalTime(&now);
  snprintf(TimeText, sizeof TimeText, form == 0 ? "<%04d%02d%02d%02d%02d.TVK0%02d%s@%s>" : "%04d%02d%02d%02d%02d.TVK0%02d%s@%s",
           now.tm_year, now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, digits, Settings.host);
  return TimeText;
}

// ---- Writing ---------------------------------------------------------------

// Copies in to out unchanged.
void CopyRawFile(DosFile* in, DosFile* out) {
  static char buffer[COPY_CHUNK];
  size_t got;
  while ((got = DosRead(buffer, sizeof buffer, in)) > 0) DosWrite(buffer, got, out);
}

// Copies the file at path with CR LF line ends, when it can be opened.
void CopyOptionalFile(int kind, DosFile* out, const char* before) {
  char path[PATH_SIZE];
  DosFile* in = DosOpen(StoreFilePath(path, Store.area, kind), "rb");
  if (!in) return;
  DosPuts(before, out);
  CopyWithCrLf(in, out);
  DosClose(in);
}

// Writes "name" + value + CR LF with any CR, LF and NUL of value left out.
void HeaderLine(DosFile* out, const char* name, const char* value) {
  DosPuts(name, out);
  for (const char* p = value ? value : ""; *p; p++) {
    if (*p != '\r' && *p != '\n') DosPutc(*p, out);
  }
  DosPuts("\r\n", out);
}

// "References: " with the source's References and Message-ID, when it has one.
void WriteReferences(DosFile* out, const char* source) {
  char* id = nullptr;
  char* references = nullptr;
  if (GetHeader(source, "Message-ID: ", &id, MESSAGE_ID_MAXIMUM) && id) {
    GetHeader(source, "References: ", &references, REFERENCES_MAXIMUM);
    DosPuts("References: ", out);
    if (references) DosPrintf(out, "%s ", references);
    HeaderLine(out, "", id);
  }
  MemFree(id);
  MemFree(references);
}

bool Multipart(const OutgoingMessage* m) { return m->fields->attach || m->attachMessage; }

void WriteHeaderBlock(DosFile* out, const OutgoingMessage* m, const char* path) {
  const ComposeFields* f = m->fields;
  const char* user = m->mail ? Settings.user : Settings.newsuser;
  HeaderLine(out, m->mail ? "To: " : "Newsgroups: ", f->to);
  if (f->cc) HeaderLine(out, "Cc: ", f->cc);
  DosPrintf(out, "%s%s <%s@%s>\r\n", "From: ", m->mail ? Settings.name : Settings.newsname, user, Settings.host);
  HeaderLine(out, "Subject: ", f->subject);
  DosPrintf(out, "%s%s@%s\r\n", "Reply-To: ", user, Settings.host);
  DosPrintf(out, "%sTVK/%s (Tolvek)\r\n", "User-Agent: ", kVersion);
  HeaderLine(out, m->mail ? "Message-Id: " : "Message-ID: ", MessageIdText(path, 0));
  if (m->reply) WriteReferences(out, m->sourceText);
  if (Multipart(m)) {
    DosPuts("Mime-Version: 1.0\r\n", out);
    DosPrintf(out, "%s\"%s\"\r\n", "Content-Type: multipart/mixed;boundary=", MessageIdText(path, 1));
  }
  HeaderLine(out, "Date: ", DateText());
  DosPuts("\r\n", out);
}

void WriteTextAndSignature(DosFile* out, const OutgoingMessage* m, DosFile* edited) {
  CopyWithCrLf(edited, out);
  if (m->signature) CopyOptionalFile(m->mail ? PATH_MAIL_SIG : PATH_NEWS_SIG, out, "\r\n");
}

void WriteMessagePart(DosFile* out, const OutgoingMessage* m, const char* boundary) {
  DosPrintf(out, "\r\n--%s\r\nContent-Type: message/rfc822\r\n", boundary);
  const char* subject = m->fields->subject;
  if (subject && strlen(subject) > 4) HeaderLine(out, "Content-Description: ", subject + 4);
  DosPuts("\r\n", out);
  if (m->sourceFile && DosSeek(m->sourceFile, m->sourceOffset, SEEK_SET) == 0)
    CopyArticle(m->sourceFile, out, m->sourceLength, nullptr);
}

// One part per file matching the Attach pattern, in directory order. The file
// being written (working) is never one of them: reading it while it grows
// would never reach its end and would fill the disk.
void WriteAttachments(DosFile* out, const char* pattern, const char* boundary, const char* working) {
  const char* workingName = strrchr(working, '\\');
  workingName = workingName ? workingName + 1 : working;
  FindPathRecord record;
  for (int found = FindFirstPath(pattern, &record, DOS_ATTR_ARCHIVE); found == 0; found = FindNextPath(&record)) {
    if (DosWildcardMatch(workingName, record.find.name)) continue;
    DosFile* in = DosOpen(record.path, "rb");
    if (!in) {
      ShowFileError("open", record.path);
      continue;
    }
    DosPrintf(out, "\r\n--%s\r\n", boundary);
    WriteAttachmentPart(in, record.path, out);
    DosClose(in);
  }
}

void WriteMultipartBody(DosFile* out, const OutgoingMessage* m, DosFile* edited, const char* path,
                        const char* working) {
  char boundary[TIME_TEXT_SIZE];
  snprintf(boundary, sizeof boundary, "%s", MessageIdText(path, 1));
  CopyOptionalFile(PATH_MIME_PREAMBLE, out, "");
  DosPrintf(out, "\r\n--%s\r\n\r\n", boundary);
  WriteTextAndSignature(out, m, edited);
  if (m->attachMessage) WriteMessagePart(out, m, boundary);
  if (m->fields->attach) WriteAttachments(out, m->fields->attach, boundary, working);
  DosPrintf(out, "\r\n--%s--\r\n", boundary);
}

// The name the file at path is written under until it is complete: in the
// spool directory, and not one the sending software picks up.
void WorkingName(const char* path, char* working) {
  const char* dot = strrchr(path, '.');
  SpoolPath(working, AreaNews, PATH_OUTGOING_WORKING, dot ? dot + 1 : "out");
}

// Writes the content into out, the file named working; false when an input
// could not be read whole.
typedef bool (*ContentWriter)(DosFile* out, const char* working, void* context);

// Writes a file through writer under its working name, flushes it to the disk
// and gives it the name path. 0, or -1 after a shown error with no file left.
int WriteInPlace(const char* path, ContentWriter writer, void* context) {
  char working[PATH_SIZE];
  WorkingName(path, working);
  ReplacementFile file;
  if (working[0] == '\0' || BeginReplacement(&file, path, working) != 0) {
    ShowFileError("create", path);
    return -1;
  }
  bool complete = writer(file.file, working, context);
  if (!complete) {
    AbandonReplacement(&file);
    ShowFileError("write", path);
    return -1;
  }
  if (FinishReplacement(&file) != 0) {
    ShowFileError("write", path);
    return -1;
  }
  if (CommitReplacement(&file) != 0) {
    ShowFileError("create", path);
    return -1;
  }
  return 0;
}

// Working files a stopped run left: "tvk_m07.tmp" and the like in the spool
// directory, "tvk_seq.tmp" in the folder directory. The lock file keeps a
// second reader out, so none of them is being written now.
void RemoveStaleWorkingFiles() {
  char pattern[PATH_SIZE];
  if (SpoolPath(pattern, AreaNews, PATH_OUTGOING_WORKINGS, nullptr)[0] != '\0') RemoveStaleTemporaries(pattern);
  if (SpoolPath(pattern, AreaNews, PATH_SEQUENCE_WORKING, nullptr)[0] != '\0') RemoveStaleTemporaries(pattern);
}

struct MessageContext {
  const OutgoingMessage* message;
  DosFile* edited;
  const char* path;
};

bool WriteMessage(DosFile* out, const char* working, void* context) {
  const MessageContext* c = static_cast<const MessageContext*>(context);
  WriteHeaderBlock(out, c->message, c->path);
  if (Multipart(c->message))
    WriteMultipartBody(out, c->message, c->edited, c->path, working);
  else
    WriteTextAndSignature(out, c->message, c->edited);
  return DosError(c->edited) == 0;  // a text cut short by a read error is not queued
}

bool WriteCopy(DosFile* out, const char*, void* context) {
  CopyRawFile(static_cast<DosFile*>(context), out);
  return DosError(static_cast<DosFile*>(context)) == 0;
}

}  // namespace

int NextOutgoingName(char* path, bool mail) {
  path[0] = '\0';
  char sequence[PATH_SIZE];
  SpoolPath(sequence, Store.area, PATH_SEQUENCE, nullptr);
  int counted = ReadSequence(sequence);
  if (counted < 0) return -1;
  int number = FreeNumber(counted);
  if (number < 0) {
    QueueName(path, mail ? 'm' : 'n', counted);
    return -1;
  }
  if (sequence[0] == '\0' || WriteSequence(sequence, number + 1) != 0) return -1;
  QueueName(path, mail ? 'm' : 'n', number);
  return path[0] ? 0 : -1;
}

int WriteOutgoingFile(const OutgoingMessage* message, DosFile* edited, const char* path) {
  RemoveStaleWorkingFiles();
  MessageContext context = {message, edited, path};
  return WriteInPlace(path, WriteMessage, &context);
}

int QueueMailCopy(const char* newsPath) {
  DosFile* news = DosOpen(newsPath, "rb");
  if (!news) {
    ShowFileError("open", newsPath);
    return -1;
  }
  char path[PATH_SIZE];
  int r = NextOutgoingName(path, true);
  if (r != 0)
    ShowFileError("create", path);
  else
    r = WriteInPlace(path, WriteCopy, news);
  DosClose(news);
  return r;
}

void CopyWithCrLf(DosFile* in, DosFile* out) {
  static char buffer[COPY_CHUNK];
  bool afterCr = false;
  size_t got;
  while ((got = DosRead(buffer, sizeof buffer, in)) > 0) {
    size_t start = 0;
    for (size_t i = 0; i < got; i++) {
      if (buffer[i] == '\n' && !afterCr) {
        DosWrite(buffer + start, i - start, out);
        DosPutc('\r', out);
        start = i;
      }
      afterCr = buffer[i] == '\r';
    }
    DosWrite(buffer + start, got - start, out);
  }
}

