// The indexer's entry: settings from the configuration file and the command
// line, the run sequence, the opening of the spool files (with line-end
// conversion) and the single exit path. Owns the globals Indexer, Spool and
// Groups.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/actions.h"
#include "indexer/indexer.h"
#include "kit/config.h"
#include "kit/mem.h"
#include "store/names.h"
#include "store/records.h"

IndexerSettings Indexer;
SpoolSet Spool;
GroupTable Groups;
ScannedFile ScannedNews;
ScannedFile ScannedMail;

namespace {

const char kConfigPath[] = "c:\\_dat\\tvk.cfg";
const char kSection[] = "TVK";
const char kHomePage[] = "https://tolvek.example.org";
enum { SETTING_MAX = 127, FIRST_LINE_SIZE = 512, INDEX_FIRST_LINE_SIZE = 15 };

void CopySettingText(char* out, const char* value)
{
  snprintf(out, SETTING_MAX + 1, "%s", value);
}

// A spool directory that does not fit would silently name another directory
// when cut, so it is refused.
void SetSpoolDirectory(const char* value)
{
  if (strlen(value) > SETTING_MAX) IndexerExit("Spool directory too long (at most 127 characters)", -1);
  CopySettingText(Indexer.spoolDirectory, value);
}

// Steps 3 to 9 of the settings: the keys of section "TVK".
int ReadConfigKeys()
{
  ConfigLoad(kConfigPath);
  int found = 0;
  const char* user = ConfigString(kSection, "user", nullptr);
  if (user) {
    CopySettingText(Indexer.userAddress, user);
    found = 1;
  }
  const char* host = ConfigString(kSection, "host", nullptr);
  if (host) {
    size_t used = strlen(Indexer.userAddress);
    snprintf(Indexer.userAddress + used, sizeof Indexer.userAddress - used, "@%s", host);
    found++;
  }
  const char* spool = ConfigString(kSection, "spool", nullptr);
  if (spool) SetSpoolDirectory(spool);
  CopySettingText(Indexer.inboxName, ConfigString(kSection, "inbox", Indexer.userAddress));
  Indexer.compress = ConfigNumber(kSection, "compress", 0) != 0;
  Indexer.nogrpsort = ConfigNumber(kSection, "nogrpsort", 0) != 0;
  Indexer.nomailthread = ConfigNumber(kSection, "nomailthread", 0) != 0;
  Indexer.nonewsthread = ConfigNumber(kSection, "nonewsthread", 0) != 0;
  Indexer.nomailsort = ConfigNumber(kSection, "nomailsort", 0) != 0;
  ConfigRelease();
  return found;
}

bool* OptionFlag(const char* arg)
{
  if (strcmp(arg, "-c") == 0) return &Indexer.compress;
  if (strcmp(arg, "-g") == 0) return &Indexer.nogrpsort;
  if (strcmp(arg, "-m") == 0) return &Indexer.nomailthread;
  if (strcmp(arg, "-n") == 0) return &Indexer.nonewsthread;
  if (strcmp(arg, "-s") == 0) return &Indexer.nomailsort;
  return nullptr;
}

void ReadOptions(int argc, char** argv)
{
  for (int i = 1; i < argc; i++) {
    if (bool* flag = OptionFlag(argv[i])) {
      *flag = true;
    } else if (strcmp(argv[i], "-d") == 0) {
      if (i + 1 >= argc) IndexerExit("Directory must follow -d", -1);
      SetSpoolDirectory(argv[++i]);
    } else {
      fprintf(stderr, "Unknown argument %s\n", argv[i]);
      ShowUsage();
    }
  }
}

// True when the first line of the file (up to its first LF, however long)
// holds a CR, so the file already has CR LF line ends. Rewinds the stream.
bool FirstLineHasCR(DosFile* stream, const char* name)
{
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
DosFile* OpenSpoolText(const char* name, bool* isPlain, ScannedFile* scanned)
{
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
void OpenNewsIndex()
{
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

void PrintSummary()
{
  int64_t total = Groups.totalArticles;
  printf("Total number of articles: %" PRId64 " in %d mail groups and %d news groups\n", total,
         static_cast<int>(Groups.mailGroupCount), static_cast<int>(Groups.count - Groups.mailGroupCount));
  fflush(stdout);
  if (total > 350) fprintf(stderr, "WARNING! There are probably too many articles for TVK!\n");
}

}  // namespace

void ExitOnReadError(DosFile* stream, const char* name)
{
  if (!DosError(stream)) return;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, name);
  fprintf(stderr, "\r\nError reading %s\r\n", path);
  IndexerExit("Cannot read the spool files", -1);
}

void SpoolFilePath(char* path, const char* name)
{
  snprintf(path, INDEXER_PATH_SIZE, "%s%s", Indexer.spoolDirectory, name);
}

void ShowUsage()
{
  fprintf(stderr,
          "\nUsage: tvkix [-d spool] [-c] [-g] [-m] [-n]\n\n"
          "-d spool      Spool directory. Default is current directory.\n"
          "-c            Compress news & mail files and remove killed articles. By\n"
          "              default killed articles are simply tagged, and the news and\n"
          "              mail files are left as is.\n"
          "-g            Do not sort groups. Default is to sort alphabetically.\n"
          "-s            Do not sort mail. Default is to sort mail into groups.\n"
          "-m            Do not thread mail. Default is to thread mail.\n"
          "-n            Do not thread news. Default is to thread news.\n\n"
          "The above command line options may also be specified in the configuration\n"
          "file %s, via the settings user, spool, compress, nogrpsort,\n"
          "nomailsort, nomailthread and nonewsthread.\n",
          kConfigPath);
  IndexerExit(nullptr, 1);
}

void ReadIndexerSettings(int argc, char** argv)
{
  fprintf(stderr, "TVKIX %s", kVersion);
  fprintf(stderr, " - Tolvek <%s>\n", kHomePage);
  Indexer.userAddress[0] = '\0';
  strcpy(Indexer.spoolDirectory, ".");
  int found = ReadConfigKeys();
  ReadOptions(argc, argv);
  if (found < 2) {
    fprintf(stderr, "What is your username and host name?\n");
    ShowUsage();
  }
  strcat(Indexer.spoolDirectory, "\\");
  fprintf(stderr, "Username...........[%s]\r\nSpool directory....[%s]\r\nCompress...........%s\r\n",
          Indexer.userAddress, Indexer.spoolDirectory, Indexer.compress ? "Yes" : "No");
}

int OpenSpoolFiles(bool useIndexFile, bool loadActionFile)
{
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

void IndexerExit(const char* message, int code)
{
  StopScanning();
  ReleaseRules();
  ReleaseGroups();
  ReleaseCarriedMarks();
  if (message) fprintf(stderr, "\r\n%s\r\nExit code=%d\r\n", message, code);
  KitExit(code);
}

void IndexerMain(int argc, char** argv)
{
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
