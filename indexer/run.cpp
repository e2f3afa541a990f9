// The indexer's run from start to end: settings, the earlier runs' journals,
// the carried marks, the spool files opened (line ends converted where
// needed) and the action file loaded, the group table, the scan, the optional
// compression, the index files, the summary and the exit status. Owns the
// globals Spool, Groups, ScannedNews and ScannedMail.
#include "indexer/run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/actions.h"
#include "indexer/compress.h"
#include "indexer/exit.h"
#include "indexer/groups.h"
#include "indexer/lineends.h"
#include "indexer/marks.h"
#include "indexer/scan.h"
#include "indexer/settings.h"
#include "indexer/spool.h"
#include "indexer/write.h"
#include "kit/mem.h"
#include "store/names.h"

SpoolSet Spool;
GroupTable Groups;
ScannedFile ScannedNews;
ScannedFile ScannedMail;

namespace {

enum { FIRST_LINE_SIZE = 512, INDEX_FIRST_LINE_SIZE = 15 };

// True when the first line of the file (up to its first LF, however long)
// holds a CR, so the file already has CR LF line ends. Rewinds the stream.
bool FirstLineHasCR(DosFile* stream, const char* name) {
  DosRewind(stream);
  char buf[4096];
  bool cr = false;
  size_t n;
  while ((n = DosRead(buf, sizeof buf, stream)) > 0) {
    const char* lf = static_cast<const char*>(memchr(buf, '\n', n));
    size_t span = lf ? static_cast<size_t>(lf - buf) : n;
    if (memchr(buf, '\r', span)) cr = true;
    if (lf || cr) break;
  }
  ExitOnReadError(stream, name);
  DosRewind(stream);
  return cr;
}

// Opens one spool file and decides its format from its first byte. Returns
// the stream, or nullptr when the file is missing or empty. isPlain receives
// true when the first byte is not 0x01 (mailbox or bare news format).
DosFile* OpenSpoolText(const char* name, bool* isPlain, ScannedFile* scanned) {
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, name);
  DosFile* stream = DosOpen(path, "rb");
  if (!stream && DosIsFile(path)) {
    // There but unreadable: indexing without it would silently drop its articles.
    fprintf(stderr, "\r\nCannot open %s\r\n", path);
    IndexerExit("Cannot open mail or news files, or no news & mail", -1);
  }
  if (!stream) return nullptr;
  char line[FIRST_LINE_SIZE];
  bool gotLine = DosGets(line, sizeof line, stream) != nullptr;
  ExitOnReadError(stream, name);
  if (!gotLine || DosEof(stream) || line[0] == '\0') {
    DosClose(stream);
    return nullptr;
  }
  *isPlain = line[0] != 0x01;
  // Only appended text can be new since the last run: what the previous index
  // listed is CR LF already, up to where its last article starts.
  bool lfOnly = !FirstLineHasCR(stream, name) || HasLfOnlyLine(stream, LastIndexedStart(scanned == &ScannedMail));
  ExitOnReadError(stream, name);
  DosRewind(stream);
  if (lfOnly) {
    ConvertLineEnds(stream, path);
    stream = DosOpen(path, "rb");
    if (!stream) IndexerExit("Cannot open converted spool file", -1);
  }
  scanned->indexed = true;
  scanned->size = DosFileLength(stream);
  return stream;
}

// Steps 6 and 7 of OpenSpoolFiles: incoming.idx must be there for news in
// separator format; one whose first line is too short drops the news.
void OpenNewsIndex() {
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, kNewsIndexName);
  Spool.index = DosOpen(path, "rb");
  if (!Spool.index) IndexerExit("Cannot open index file", -1);
  char line[INDEX_FIRST_LINE_SIZE];
  bool gotLine = DosGets(line, sizeof line, Spool.index) != nullptr;
  ExitOnReadError(Spool.index, kNewsIndexName);
  if (!gotLine || DosEof(Spool.index) || strlen(line) < 12) {
    DosClose(Spool.index);
    DosClose(Spool.news);
    Spool.index = nullptr;
    Spool.news = nullptr;
    ScannedNews.indexed = false;
    return;
  }
  DosRewind(Spool.index);
}

void PrintSummary() {
  int64_t total = Groups.totalArticles;
  printf("Total number of articles: %" PRId64 " in %d mail groups and %d news groups\n", total,
         static_cast<int>(Groups.mailGroupCount), static_cast<int>(Groups.count - Groups.mailGroupCount));
  fflush(stdout);
  if (total > 350) fprintf(stderr, "WARNING! There are probably too many articles for TVK!\n");
}

}  // namespace

int OpenSpoolFiles(bool useIndexFile, bool loadActionFile) {
  Spool.news = OpenSpoolText(kNewsTextName, &Spool.newsIsBare, &ScannedNews);
  if (Spool.news && Spool.newsIsBare) useIndexFile = false;
  Spool.mail = OpenSpoolText(kMailTextName, &Spool.mailIsMailbox, &ScannedMail);
  if (!Spool.news && !Spool.mail) IndexerExit("Cannot open mail or news files, or no news & mail", -1);
  if (loadActionFile) {
    char path[INDEXER_PATH_SIZE];
    SpoolFilePath(path, kActionFileName);
    LoadActionFile(path, Indexer.nomailsort);
  }
  if (useIndexFile && Spool.news) OpenNewsIndex();
  return 0;
}

void IndexerMain(int argc, char** argv) {
  KitOnExit(AbandonAllReplacements);
  KitOnExit([](int) { StopScanning(); });  // runs first: scanning reads what the others free
  ReadIndexerSettings(argc, argv);
  FinishEarlierRuns();
  LoadCarriedMarks();
  OpenSpoolFiles(true, true);
  BuildGroupTable();
  ScanSpool();
  ReleaseRules();
  if (Indexer.compress) {
    int result = CompressSpool();
    if (result != 0) IndexerExit("Files could not be compressed! Retry.", -1);
  }
  PrintSummary();
  IndexerExit(nullptr, 0);
}
