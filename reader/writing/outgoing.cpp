// The outgoing file: queue names and outgoing.seq, Date and Message-ID, the
// header block (references, the text's charset), the bodies, and the step
// that puts a finished file in place.
#include "reader/writing/outgoing.h"

#include <cstdio>
#include <cstring>

#include <strings.h>

#include "kit/chars.h"
#include "kit/mem.h"
#include "kit/screen/prompt.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/bodytext.h"
#include "reader/writing/headertext.h"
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
const char* const MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The zone names a Date may carry besides a numeric offset.
const char* const ZONE_NAMES[] = {"UT", "GMT", "EST", "EDT", "CST", "CDT", "MST", "MDT", "PST", "PDT"};

// "+0100" or "-0530": a sign, four digits, minutes below 60.
bool IsNumericZone(const char* zone) {
  if ((zone[0] != '+' && zone[0] != '-') || strlen(zone) != 5) return false;
  for (int i = 1; i < 5; i++)
    if (!IsAsciiDigit(zone[i])) return false;
  return zone[3] < '6';
}

bool IsZoneName(const char* zone) {
  for (const char* name : ZONE_NAMES)
    if (strcasecmp(zone, name) == 0) return true;
  return false;
}

// The timezone setting when it is a zone a Date can carry, else the host's
// offset from UTC at that time ("+0100").
const char* ZoneText(const struct tm* now, char* buffer, size_t size) {
  const char* zone = Settings.timezone;
  if (zone && (IsNumericZone(zone) || IsZoneName(zone))) return zone;
  long offset = now->tm_gmtoff / 60;
  char sign = offset < 0 ? '-' : '+';
  if (offset < 0) offset = -offset;
  snprintf(buffer, size, "%c%02ld%02ld", sign, offset / 60 % 100, offset % 60);
  return buffer;
}

// "Wed, 5 Mar 2003 09:07:02 +0000" for now.
const char* DateText() {
  struct tm now;
  CurrentLocalTime(&now);
  char zone[16];
  snprintf(TimeText, sizeof TimeText, "%s, %d %s %04d %02d:%02d:%02d %s", DAY_NAMES[now.tm_wday % 7], now.tm_mday,
           MONTH_NAMES[now.tm_mon % 12], now.tm_year, now.tm_hour, now.tm_min, now.tm_sec,
           ZoneText(&now, zone, sizeof zone));
  return TimeText;
}

// For the outgoing file path: form 0 the Message-ID "<...>", form 1 the
// multipart boundary (the same text without the angle brackets).
const char* MessageIdText(const char* path, int form) {
  const char* dot = strrchr(path, '.');
  const char* digits = dot && dot[1] ? dot + 2 : "";
  struct tm now;
  CurrentLocalTime(&now);
  snprintf(TimeText, sizeof TimeText,
           form == 0 ? "<%04d%02d%02d%02d%02d.TVK0%02d%s@%s>" : "%04d%02d%02d%02d%02d.TVK0%02d%s@%s", now.tm_year,
           now.tm_mon, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec, digits, Settings.host);
  return TimeText;
}

// ---- Writing ---------------------------------------------------------------

// One outgoing file being written. unread names the input that could not be
// read whole; the file is then not queued.
struct WriteState {
  const OutgoingMessage* message;
  DosFile* edited;
  const char* path;
  const char* working;
  bool eightBit;         // the text part holds 8-bit bytes (UTF-8 then)
  bool quotedPrintable;  // ... and a line too long to go as it is
  char unread[PATH_SIZE];
};

void SetUnread(WriteState* w, const char* path) {
  if (!w->unread[0]) snprintf(w->unread, sizeof w->unread, "%s", path ? path : "");
}

// Copies in to out unchanged.
void CopyRawFile(DosFile* in, DosFile* out) {
  static char buffer[COPY_CHUNK];
  size_t got;
  while ((got = DosRead(buffer, sizeof buffer, in)) > 0) DosWrite(buffer, got, out);
}

// Writes "name" + value + CR LF with any CR, LF and NUL of value left out.
void HeaderLine(DosFile* out, const char* name, const char* value) {
  DosPuts(name, out);
  for (const char* p = value ? value : ""; *p; p++) {
    if (*p != '\r' && *p != '\n') DosPutc(*p, out);
  }
  DosPuts("\r\n", out);
}

enum {
  SOURCE_ID_READ = 998,     // a parent's Message-ID is read up to a header line's length
  LONGEST_ID = 250,         // and used whole when no longer than a news server takes
  REFERENCES_READ = 16000,  // the source's References, read whole
};

// An id "<...>" with no blank or bracket inside.
bool IsWholeId(const char* id, size_t n) {
  if (n < 3 || id[0] != '<' || id[n - 1] != '>') return false;
  for (size_t i = 1; i + 1 < n; i++)
    if (id[i] == '<' || id[i] == '>' || id[i] == ' ' || id[i] == '\t') return false;
  return true;
}

// The ids of a References value: starts and lengths, at most count of them.
size_t SplitIds(const char* text, const char** ids, size_t* lengths, size_t count) {
  size_t found = 0;
  for (const char* p = strchr(text, '<'); p && found < count;) {
    const char* end = strchr(p + 1, '>');
    if (!end) break;
    const char* next = strchr(p + 1, '<');
    if (next && next < end) {
      p = next;  // a '<' without its '>': not an id
      continue;
    }
    ids[found] = p;
    lengths[found++] = static_cast<size_t>(end + 1 - p);
    p = strchr(end + 1, '<');
  }
  return found;
}

// The source's References as the new References start: unchanged when it is
// no longer than 512 characters, else its first id and as many of its last
// ids as fit in 512, whole and separated by blanks. False when nothing went.
bool WriteReferenceList(DosFile* out, const char* references) {
  if (strlen(references) <= REFERENCES_MAXIMUM) {
    DosPuts(references, out);
    return true;
  }
  enum { MOST_IDS = REFERENCES_READ / 3 };
  static const char* ids[MOST_IDS];
  static size_t lengths[MOST_IDS];
  size_t count = SplitIds(references, ids, lengths, MOST_IDS);
  if (count == 0 || lengths[0] > REFERENCES_MAXIMUM) return false;
  size_t used = lengths[0], keep = count;  // ids keep .. count - 1 follow the first
  while (keep > 1 && used + 1 + lengths[keep - 1] <= REFERENCES_MAXIMUM) used += 1 + lengths[--keep];
  DosWrite(ids[0], lengths[0], out);
  for (size_t i = keep; i < count; i++) {
    DosPutc(' ', out);
    DosWrite(ids[i], lengths[i], out);
  }
  return true;
}

// "References: " with the source's References and Message-ID, and for a
// reply by mail "In-Reply-To: " with that id, when the source has a usable
// one: never a part of an id.
void WriteReferences(DosFile* out, const OutgoingMessage* m) {
  char* id = nullptr;
  char* references = nullptr;
  if (GetHeader(m->sourceText, "Message-ID: ", &id, SOURCE_ID_READ) && id) {
    size_t n = strlen(id);
    if (n <= MESSAGE_ID_MAXIMUM || (n <= LONGEST_ID && IsWholeId(id, n))) {
      GetHeader(m->sourceText, "References: ", &references, REFERENCES_READ);
      DosPuts("References: ", out);
      if (references && WriteReferenceList(out, references)) DosPutc(' ', out);
      HeaderLine(out, "", id);
      if (m->mail && !m->own) HeaderLine(out, "In-Reply-To: ", id);
    }
  }
  MemFree(id);
  MemFree(references);
}

bool Multipart(const OutgoingMessage* m) { return m->fields->attach || m->attachMessage; }

void WriteHeaderBlock(DosFile* out, const WriteState* w) {
  const OutgoingMessage* m = w->message;
  const ComposeFields* f = m->fields;
  const char* user = m->mail ? Settings.user : Settings.newsuser;
  const char* name = m->mail ? Settings.name : Settings.newsname;
  if (m->mail) {
    DosPuts("To: ", out);
    WriteAddressList(out, f->to);
    DosPuts("\r\n", out);
  } else {
    HeaderLine(out, "Newsgroups: ", f->to);
  }
  if (f->cc) {
    DosPuts("Cc: ", out);
    WriteAddressList(out, f->cc);
    DosPuts("\r\n", out);
  }
  DosPuts("From: ", out);
  WritePhrase(out, name ? name : "", name ? strlen(name) : 0);
  DosPrintf(out, " <%s@%s>\r\n", user, Settings.host);
  DosPuts("Subject: ", out);
  WriteUnstructured(out, f->subject);
  DosPuts("\r\n", out);
  DosPrintf(out, "%s%s@%s\r\n", "Reply-To: ", user, Settings.host);
  DosPrintf(out, "%sTVK/%s (Tolvek)\r\n", "User-Agent: ", kVersion);
  HeaderLine(out, m->mail ? "Message-Id: " : "Message-ID: ", MessageIdText(w->path, 0));
  if (m->reply) WriteReferences(out, m);
  if (Multipart(m)) {
    DosPuts("Mime-Version: 1.0\r\n", out);
    DosPrintf(out, "%s\"%s\"\r\n", "Content-Type: multipart/mixed;boundary=", MessageIdText(w->path, 1));
  } else if (w->eightBit) {
    DosPuts("MIME-Version: 1.0\r\n", out);
    WriteTextPartHeaders(out, w->quotedPrintable);
  }
  HeaderLine(out, "Date: ", DateText());
  DosPuts("\r\n", out);
}

// The signature file for the message, open for reading, or nullptr.
DosFile* OpenSignature(const OutgoingMessage* m, char* path) {
  if (!m->signature) return nullptr;
  return DosOpen(StoreFilePath(path, Store.area, m->mail ? PATH_MAIL_SIG : PATH_NEWS_SIG), "rb");
}

// Runs the edited text and the signature through a measuring sink: whether
// they hold 8-bit bytes, and whether a line longer than 998 bytes in UTF-8
// or a NUL byte makes them go in quoted-printable.
void MeasureText(WriteState* w) {
  TextSink sink = {};
  if (ConvertText(w->edited, &sink) != 0) SetUnread(w, w->message->editPath);
  DosSeek(w->edited, 0, SEEK_SET);
  char path[PATH_SIZE];
  if (DosFile* signature = OpenSignature(w->message, path)) {
    SinkLineEnd(&sink);
    if (ConvertText(signature, &sink) != 0) SetUnread(w, path);
    DosClose(signature);
  }
  w->eightBit = sink.eightBit;
  w->quotedPrintable = sink.longest > LONGEST_8BIT_LINE || sink.nul;
}

// The edited text, then CR LF and the signature: as they are for 7-bit text
// (CR LF line ends added), else converted into UTF-8 as measured.
void WriteTextAndSignature(DosFile* out, WriteState* w) {
  TextSink sink = {out, w->quotedPrintable, false, false, 0, 0, 0};
  if (w->eightBit ? ConvertText(w->edited, &sink) != 0 : (CopyWithCrLf(w->edited, out), DosError(w->edited) != 0))
    SetUnread(w, w->message->editPath);
  char path[PATH_SIZE];
  if (DosFile* signature = OpenSignature(w->message, path)) {
    if (w->eightBit) {
      SinkLineEnd(&sink);
      if (ConvertText(signature, &sink) != 0) SetUnread(w, path);
    } else {
      DosPuts("\r\n", out);
      CopyWithCrLf(signature, out);
      if (DosError(signature)) SetUnread(w, path);
    }
    DosClose(signature);
  }
  SinkFinish(&sink);
}

// tvkmime.txt, when it can be opened, in front of the first part.
void WritePreamble(DosFile* out, WriteState* w) {
  char path[PATH_SIZE];
  DosFile* in = DosOpen(StoreFilePath(path, Store.area, PATH_MIME_PREAMBLE), "rb");
  if (!in) return;
  CopyWithCrLf(in, out);
  if (DosError(in)) SetUnread(w, path);
  DosClose(in);
}

void WriteMessagePart(DosFile* out, WriteState* w, const char* boundary) {
  const OutgoingMessage* m = w->message;
  DosPrintf(out, "\r\n--%s\r\nContent-Type: message/rfc822\r\n", boundary);
  const char* subject = m->fields->subject;
  if (subject && strlen(subject) > 4) {
    DosPuts("Content-Description: ", out);
    WriteUnstructured(out, subject + 4);
    DosPuts("\r\n", out);
  }
  DosPuts("\r\n", out);
  if (!m->sourceFile) return;
  if (DosSeek(m->sourceFile, m->sourceOffset, SEEK_SET) != 0 ||
      CopyMessageAlone(m->sourceFile, m->sourceLength, out) != 0)
    SetUnread(w, m->sourcePath);
}

// One part per file matching the Attach pattern, in directory order. The file
// being written (working) is never one of them: reading it while it grows
// would never reach its end and would fill the disk.
void WriteAttachments(DosFile* out, WriteState* w, const char* boundary) {
  const char* workingName = strrchr(w->working, '\\');
  workingName = workingName ? workingName + 1 : w->working;
  FindPathRecord record;
  for (int found = FindFirstPath(w->message->fields->attach, &record, DOS_ATTR_ARCHIVE); found == 0 && !w->unread[0];
       found = FindNextPath(&record)) {
    if (DosWildcardMatch(workingName, record.find.name)) continue;
    DosFile* in = DosOpen(record.path, "rb");
    if (!in) {
      ShowFileError("open", record.path);
      continue;
    }
    DosPrintf(out, "\r\n--%s\r\n", boundary);
    WriteAttachmentPart(in, record.path, out);
    if (DosError(in)) SetUnread(w, record.path);
    DosClose(in);
  }
}

void WriteMultipartBody(DosFile* out, WriteState* w) {
  char boundary[TIME_TEXT_SIZE];
  snprintf(boundary, sizeof boundary, "%s", MessageIdText(w->path, 1));
  WritePreamble(out, w);
  DosPrintf(out, "\r\n--%s\r\n", boundary);
  if (w->eightBit) WriteTextPartHeaders(out, w->quotedPrintable);
  DosPuts("\r\n", out);
  WriteTextAndSignature(out, w);
  if (w->message->attachMessage && !w->unread[0]) WriteMessagePart(out, w, boundary);
  if (w->message->fields->attach && !w->unread[0]) WriteAttachments(out, w, boundary);
  DosPrintf(out, "\r\n--%s--\r\n", boundary);
}

// The name the file at path is written under until it is complete: in the
// spool directory, and not one the sending software picks up.
void WorkingName(const char* path, char* working) {
  const char* dot = strrchr(path, '.');
  SpoolPath(working, AreaNews, PATH_OUTGOING_WORKING, dot ? dot + 1 : "out");
}

// Writes the content into out, the file named working; returns nullptr, or
// the path of an input that could not be read whole.
typedef const char* (*ContentWriter)(DosFile* out, const char* working, void* context);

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
  const char* unread = writer(file.file, working, context);
  if (unread) {
    AbandonReplacement(&file);
    ShowFileError("read", unread);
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

const char* WriteMessage(DosFile* out, const char* working, void* context) {
  WriteState* w = static_cast<WriteState*>(context);
  w->working = working;
  MeasureText(w);
  if (w->unread[0]) return w->unread;
  WriteHeaderBlock(out, w);
  if (Multipart(w->message))
    WriteMultipartBody(out, w);
  else
    WriteTextAndSignature(out, w);
  return w->unread[0] ? w->unread : nullptr;
}

struct CopyContext {
  DosFile* in;
  const char* path;
};

const char* WriteCopy(DosFile* out, const char*, void* context) {
  const CopyContext* c = static_cast<const CopyContext*>(context);
  CopyRawFile(c->in, out);
  return DosError(c->in) ? c->path : nullptr;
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
  static WriteState state;
  state = WriteState{message, edited, path, "", false, false, {}};
  return WriteInPlace(path, WriteMessage, &state);
}

int QueueMailCopy(const char* newsPath) {
  DosFile* news = DosOpen(newsPath, "rb");
  if (!news) {
    ShowFileError("open", newsPath);
    return -1;
  }
  char path[PATH_SIZE];
  CopyContext context = {news, newsPath};
  int r = NextOutgoingName(path, true);
  if (r != 0)
    ShowFileError("create", path);
  else
    r = WriteInPlace(path, WriteCopy, &context);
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
