// Spool scanning and article indexing: one pass over the mail file and one
// per news group, each finding its articles in the read window, reading
// their subjects and authors, matching the rules and threading them into
// their groups.
//
// A pass has two stages. Scanning finds each article's bounds, reads its
// subject and author and matches them against the rules; it only reads the
// spool file. Indexing links the articles into their groups and carries out
// the rules' actions, in file order. Where the process may use more than one
// core, scanning runs on a thread of its own, up to SCAN_SLOTS batches ahead
// of indexing; the index files are the same either way. While faults are
// injected both stages keep to one thread, so that the calls counted come in
// the same order on every run.
#include "indexer/scan.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/actions.h"
#include "indexer/exit.h"
#include "indexer/groups.h"
#include "indexer/mailheaders.h"
#include "indexer/marks.h"
#include "indexer/pool.h"
#include "indexer/thread.h"
#include "indexer/window.h"
#include "indexer/write.h"
#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/worker.h"
#include "store/headers.h"
#include "store/names.h"
#include "store/records.h"

namespace {

const char* Plural(int64_t n) { return n == 1 ? " " : "s "; }

// What scanning found of one article.
struct ScannedArticle {
  int64_t start;
  int64_t length;
  int64_t next;  // where the next article begins, or -1
  RuleMatches matches;
  bool matched;         // some rule matched
  const char* subject;  // both in the batch's texts
  const char* name;     // the author's display name
};

enum { SCAN_BATCH = 256, SCAN_SLOTS = 4 };

struct ScanBatch {
  ScannedArticle articles[SCAN_BATCH];
  // The articles' texts one after the other: only what they use is touched.
  char texts[SCAN_BATCH * 2 * HEADER_TEXT_SIZE];
  size_t textsUsed;
  int count;
  bool last;    // the pass ends after these articles
  int failure;  // the READER_* failure that ended it
};

// The scanning stage of one pass.
struct Scan {
  SpoolFormat format;
  bool mail;
  int64_t next;  // the next article's start, or -1
  int64_t end;
  int batchSize;  // 1 while both stages share one thread
};

ScanBatch ScanBatches[SCAN_SLOTS];

// The article's header could not be taken from the window: it is read
// through the window's stream, with the article's end as the limit, and the
// window is read again for the next article.
bool ScanHeadersFromFile(bool addresses, int64_t start, int64_t length, char* subject, char* author) {
  Reader.base = -1;
  Reader.length = 0;
  if (DosSeek(Reader.file, start, SEEK_SET) != 0) {
    Reader.failure = READER_SEEK_FAILED;
    return false;
  }
  bool matched;
  if (addresses) {
    ClearMatches();
    matched = ParseMailHeaders(Reader.file, subject, author, length);
  } else {
    ReadHeaders(Reader.file, subject, author, false, length);
    matched = MatchHeaderRules(subject, author) != 0;
  }
  if (DosError(Reader.file)) Reader.failure = READER_READ_FAILED;
  return matched;
}

// Subject and author of the article, matched against the rules. True when a
// rule matched.
bool ScanHeaders(const Scan* scan, int64_t start, int64_t length, char* subject, char* author) {
  bool addresses = scan->mail && HasAddressRules();
  bool matched;
  if (addresses && MailHeadersFromWindow(&Reader, start, length, subject, author, &matched)) return matched;
  if (!addresses && HeadersFromWindow(&Reader, start, length, subject, author))
    return MatchHeaderRules(subject, author) != 0;
  return ScanHeadersFromFile(addresses, start, length, subject, author);
}

// Copies text (at most HEADER_TEXT_SIZE - 1 bytes) into the batch's texts.
const char* KeepBatchText(ScanBatch* batch, const char* text) {
  char* kept = batch->texts + batch->textsUsed;
  size_t n = strnlen(text, HEADER_TEXT_SIZE - 1);
  memcpy(kept, text, n);
  kept[n] = '\0';
  batch->textsUsed += n + 1;
  return kept;
}

void ScanArticle(Scan* scan, ScanBatch* batch, ScannedArticle* a) {
  ArticleBounds bounds = FindNextArticle(&Reader, scan->next, scan->end, scan->format);
  a->start = bounds.start;
  a->length = bounds.length;
  a->next = bounds.next;
  // Past the last separator-enclosed article the file goes on in the format
  // a fetcher appends: message by message (article by article for news).
  if (bounds.tail) scan->format = scan->mail ? FORMAT_MAILBOX : FORMAT_BARE_NEWS;
  ClearMatches();
  char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
  a->matched = ScanHeaders(scan, a->start, a->length, subject, author);
  a->matches = Matches;
  a->subject = KeepBatchText(batch, subject);
  a->name = KeepBatchText(batch, ExtractName(author));
}

// Fills batch with the next articles of the pass.
void ScanBatchOf(Scan* scan, ScanBatch* batch) {
  batch->count = 0;
  batch->textsUsed = 0;
  batch->last = false;
  batch->failure = READER_OK;
  while (batch->count < scan->batchSize) {
    if (scan->next < 0 || scan->next >= scan->end) {
      batch->last = true;
      return;
    }
    ScannedArticle* a = &batch->articles[batch->count];
    ScanArticle(scan, batch, a);
    if (Reader.failure != READER_OK) {
      batch->last = true;
      batch->failure = Reader.failure;
      return;
    }
    batch->count++;
    scan->next = a->next;
  }
}

// The scanning thread, and the batches of the pass it is scanning.
struct ScanStage {
  Worker thread;
  SlotRing ring;
  bool running;  // a pass is being scanned on the thread
  Scan scan;
};

ScanStage Scanning;

void ScanOnThread(void*) {
  for (;;) {
    long n = RingNextFree(&Scanning.ring);
    if (n < 0) return;
    ScanBatch* batch = &ScanBatches[n % SCAN_SLOTS];
    ScanBatchOf(&Scanning.scan, batch);
    RingFilled(&Scanning.ring);
    if (batch->last) return;
  }
}

struct Pass {
  DosFile* stream;
  bool mail;
  bool threading;
  int32_t group;  // the group whose region this pass scans
  int64_t killed;
  int64_t count;
  int dots;
};

// Takes the scanned article into the run and carries out its rules; returns
// it, with the group it goes to in *target, for threading.
SpoolArticle* TakeScanned(Pass* pass, const ScannedArticle* a, int32_t* g, int32_t* target) {
  SpoolArticle* article = PoolNewArticle();
  article->offset = a->start;
  article->length = a->length;
  Matches = a->matches;
  *target = pass->mail ? 0 : pass->group;
  bool writeOut = false;
  if (a->matched) {
    int32_t mailGroups = Groups.mailGroupCount;
    writeOut = ApplyActions(article, target, pass->mail, a->start);
    if (article->flags & ARTICLE_DELETED) pass->killed++;
    *g += Groups.mailGroupCount - mailGroups;
  }
  article->flags |= CarriedFlags(pass->mail, Groups.entries[*target].name, a->start, a->length, a->subject);
  article->subject = PoolStrDup(a->subject);
  article->author = PoolInternText(a->name);  // authors recur: kept once
  Groups.entries[*target].articleCount++;
  Groups.totalArticles++;
  (pass->mail ? ScannedMail : ScannedNews).articles++;
  pass->count++;
  if (++pass->dots == 10) {
    fputc('.', stderr);
    pass->dots = 0;
  }
  if (writeOut) WriteArticleOut(article, pass->stream);
  return article;
}

// Threads the batch's articles in order. The subject index is read a few
// articles ahead, in steps, so that its cache misses overlap.
void ThreadBatch(const Pass* pass, SpoolArticle* const* articles, const int32_t* targets, int count) {
  const int kAhead[] = {6, 4, 2};
  for (int i = 0; i < count; i++) {
    for (int step = 0; step < 3; step++) {
      int j = i + kAhead[step];
      if (j < count) ThreadPrefetch(&Groups.entries[targets[j]], articles[j]->subject, step);
    }
    ThreadInsert(&Groups.entries[targets[i]], articles[i], pass->threading);
  }
}

[[noreturn]] void EndOnReadFailure(int failure) {
  StopScanning();
  if (failure == READER_READ_FAILED) fprintf(stderr, "\r\nError reading %s\r\n", Reader.path);
  IndexerExit("Cannot read the spool files", -1);
}

// Indexes the batch's articles. False when the pass ends with them.
bool IndexBatch(Pass* pass, const ScanBatch* batch, int32_t* g) {
  SpoolArticle* articles[SCAN_BATCH];
  int32_t targets[SCAN_BATCH];
  for (int i = 0; i < batch->count; i++) articles[i] = TakeScanned(pass, &batch->articles[i], g, &targets[i]);
  ThreadBatch(pass, articles, targets, batch->count);
  if (batch->failure != READER_OK) EndOnReadFailure(batch->failure);
  return !batch->last;
}

void ScanAndIndexInTurn(Pass* pass, Scan* scan, int32_t* g) {
  scan->batchSize = 1;
  do ScanBatchOf(scan, &ScanBatches[0]);
  while (IndexBatch(pass, &ScanBatches[0], g));
}

bool ScanOnOwnThread() {
  static int own = -1;
  if (own < 0) own = WorkerCores() > 1 && !FaultCounting() ? 1 : 0;
  return own == 1;
}

// Both stages at once, scanning on its own thread. False when no thread
// could be started (nothing done yet).
bool ScanAndIndexAtOnce(Pass* pass, const Scan* scan, int32_t* g) {
  Scanning.scan = *scan;
  Scanning.scan.batchSize = SCAN_BATCH;
  RingStart(&Scanning.ring, SCAN_SLOTS);
  if (WorkerPost(&Scanning.thread, ScanOnThread, nullptr) != 0) {
    RingEnd(&Scanning.ring);
    return false;
  }
  Scanning.running = true;
  for (long n = 0;; n++) {
    RingWaitFilled(&Scanning.ring, n);
    bool more = IndexBatch(pass, &ScanBatches[n % SCAN_SLOTS], g);
    RingTaken(&Scanning.ring);
    if (!more) break;
  }
  StopScanning();
  return true;
}

void PrintPassStart(const Pass* pass, int32_t g) {
  fprintf(stderr, "%2d) %s...", static_cast<int>(g + 1), Groups.entries[g].name);
  if (pass->mail && Spool.mailIsMailbox) fprintf(stderr, "UNIX Mailbox format...");
  if (!pass->mail && Spool.newsIsBare) fprintf(stderr, "Bare news format...");
}

void PrintPassEnd(const Pass* pass) {
  if (!pass->mail) {
    fprintf(stderr, "%" PRId64 " article%s(%" PRId64 " killed)\n\r", pass->count, Plural(pass->count), pass->killed);
    return;
  }
  int32_t inbox = Groups.entries[0].articleCount;
  fprintf(stderr, "%d article%s(%" PRId64 " killed)\n\r", static_cast<int>(inbox), Plural(inbox), pass->killed);
  for (int32_t j = 1; j < Groups.mailGroupCount; j++) {
    const SpoolGroup& group = Groups.entries[j];
    fprintf(stderr, " %2d) %s...%d article%s\n\r", static_cast<int>(j + 1), group.name,
            static_cast<int>(group.articleCount), Plural(group.articleCount));
  }
}

// Points the reader at the pass's file: a second stream of its own, so that
// the spool stream, which Write rules copy from, is never moved by scanning.
void StartReader(DosFile* stream) {
  int64_t size = SpoolFileSize(stream);
  if (Reader.file && Reader.owner == stream) {
    Reader.limit = size;
    return;
  }
  if (Reader.file) DosClose(Reader.file);
  SpoolFilePath(Reader.path, stream == Spool.mail ? kMailTextName : kNewsTextName);
  Reader.file = DosOpen(Reader.path, "rb");
  if (!Reader.file) {
    fprintf(stderr, "\r\nCannot open %s\r\n", Reader.path);
    IndexerExit("Cannot read the spool files", -1);
  }
  if (!Reader.buf) Reader.buf = static_cast<char*>(MemAlloc(READ_SIZE));
  Reader.owner = stream;
  Reader.base = 0;
  Reader.length = 0;
  Reader.limit = size;
  Reader.failure = READER_OK;
}

// One pass: the mail file, or the region of one news group. g is the pass's
// group; it grows by the mail groups that Move rules create meanwhile.
void ScanPass(DosFile* stream, int32_t* g) {
  Pass pass = {};
  pass.stream = stream;
  pass.mail = stream == Spool.mail;
  pass.group = *g;
  pass.threading = pass.mail ? !Indexer.nomailthread : !Indexer.nonewsthread;
  bool plain = pass.mail ? Spool.mailIsMailbox : Spool.newsIsBare;
  Scan scan = {};
  scan.format = !plain ? FORMAT_SEPARATOR : pass.mail ? FORMAT_MAILBOX : FORMAT_BARE_NEWS;
  scan.mail = pass.mail;
  PrintPassStart(&pass, *g);
  StartReader(stream);
  scan.next = Groups.entries[*g].startOffset;
  scan.end = GroupEnd(stream, *g);
  if (scan.next >= scan.end && !pass.mail && scan.next > SpoolFileSize(stream))
    fprintf(stderr, "(starts beyond the end of incoming.nws)...");
  if (!ScanOnOwnThread() || !ScanAndIndexAtOnce(&pass, &scan, g)) ScanAndIndexInTurn(&pass, &scan, g);
  PrintPassEnd(&pass);
  // No later pass adds to a news group: its subject index can go.
  if (!pass.mail) ThreadRelease(&Groups.entries[*g]);
}

void CloseSpoolStreams() {
  DosFile** streams[] = {&Spool.news, &Spool.mail, &Spool.index, &Reader.file};
  for (DosFile** stream : streams) {
    if (*stream) DosClose(*stream);
    *stream = nullptr;
  }
  MemFree(Reader.buf);
  Reader.buf = nullptr;
}

}  // namespace

int ScanSpool() {
  fprintf(stderr, "\n\rCreating articles index (Subscribed to %d group%s...\n\r", static_cast<int>(Groups.count),
          Groups.count == 1 ? ")" : "s)");
  DosFile* stream = Spool.mail ? Spool.mail : Spool.news;
  for (int32_t g = 0; g < Groups.count && stream; g++) {
    ScanPass(stream, &g);
    if (stream == Spool.mail) stream = Spool.news;
  }
  CloseSpoolStreams();
  RemoveEmptyGroups();
  WriteIndexFiles(false);
  return 0;
}

void StopScanning() {
  if (!Scanning.running) return;
  RingStop(&Scanning.ring);
  WorkerWait(&Scanning.thread);
  RingEnd(&Scanning.ring);
  Scanning.running = false;
}
