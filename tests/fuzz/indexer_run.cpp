// Running the whole indexer inside a fuzz target (see indexer_run.h).
#include "tests/fuzz/indexer_run.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "indexer/run.h"
#include "indexer/scan.h"
#include "kit/dos.h"
#include "kit/mem.h"
#include "store/records.h"
#include "tests/fuzz/fuzz_support.h"

namespace fuzz {

namespace {

// Turns a fuzz input into a spool directory, runs the indexer on it in-process, and reads the
// index it writes back for checking. PutSpool must come before RunIndexer, and the checks,
// MarkArticles and LiveArticles work on whatever files the last run left on disk. The indexer's
// own globals outlive a run, so RunIndexer clears them on both sides of it. CheckIndexInsideFiles
// and LiveArticles share WalkIndex, which pairs groups with their records.
const char kConfig[] = "[TVK]\r\nuser=me\r\nhost=example.org\r\n";

struct IndexerArgs {
  std::vector<char*> argv;
};

void RunMain(void* context) {
  auto* args = static_cast<IndexerArgs*>(context);
  IndexerMain(static_cast<int>(args->argv.size()), args->argv.data());
}

// What a run may leave open when it ends in the middle.
void ReleaseRunState() {
  // Streams are closed before the structures are reset, since the reset overwrites the only
  // pointers to them held here.
  for (DosFile** stream : {&Spool.news, &Spool.mail, &Spool.index}) {
    if (*stream) DosClose(*stream);
    *stream = nullptr;
  }
  Spool = SpoolSet{};
  ScannedNews = ScannedFile{};
  ScannedMail = ScannedFile{};
  Indexer = IndexerSettings{};
}

void PutIfAny(const char* name, const std::string& text) {
  if (!text.empty()) WriteHostFile(std::string("spool/") + name, text);
}

std::string ReadRange(const std::string& file, int64_t offset, int64_t length) {
  // Negative values are refused first, so the casts keep their value and the unsigned sum cannot
  // wrap.
  if (offset < 0 || length < 0 || static_cast<uint64_t>(offset) + static_cast<uint64_t>(length) > file.size())
    return std::string();
  return file.substr(static_cast<size_t>(offset), static_cast<size_t>(length));
}

// Walks incoming.tvg and incoming.tva together; visit gets each record with
// its group. False when the two do not read as a whole index.
template <typename Visit>
bool WalkIndex(Visit visit) {
  // Records carry no group of their own: each group line gives a count, and the records follow in
  // the same order. With counts 2 and 3, records 0-1 belong to the first group and 2-4 to the
  // second, so one short read would shift all later ones; the walk stops there.
  DosFile* tvg = DosOpen("c:\\spool\\incoming.tvg", "rt");
  DosFile* tva = DosOpen("c:\\spool\\incoming.tva", "rt");
  bool whole = tvg && tva;
  long lines = 0, count;
  int type;
  char *name, *base;
  if (whole && ReadGroupLine(tvg, 0, &lines, &type, &name, &base) != 0) {
    // An index of no groups (every article killed and removed) has the count line 00000.
    lines = 0;
    whole = ReadHostFile("spool/incoming.tvg") == "00000\r\n";
  }
  for (long g = 0; whole && g < lines; g++) {
    if (ReadGroupLine(tvg, 2, &count, &type, &name, &base) != 0) {
      whole = false;
      break;
    }
    for (long i = 0; whole && i < count; i++) {
      char *subject, *author;
      int64_t length, offset;
      int flags;
      if (ReadArticleRecord(tva, &subject, &author, &length, &flags, &offset) != 0) {
        whole = false;
        break;
      }
      // The name is freed after the group's last record, so a visitor must copy what it keeps.
      visit(name, type, flags, offset, length);
      MemFree(subject);
      MemFree(author);
    }
    MemFree(name);
    MemFree(base);
  }
  if (tvg) DosClose(tvg);
  if (tva) DosClose(tva);
  return whole;
}

}  // namespace

IndexerSpool SpoolFromInput(const uint8_t* data, size_t size) {
  // Needs at least one byte: data[0] is read unchecked, and size - 1 would wrap at 0.
  std::vector<std::string> parts = SplitInput(data + 1, size - 1, 4);
  // The mask keeps the five option bits; 0xE5 gives 0x05, which is -c and -m.
  IndexerSpool spool{data[0] & 0x1F, parts[0], parts[1], parts[2], parts[3]};
  for (size_t at = spool.act.find(".."); at != std::string::npos; at = spool.act.find("..", at))
    spool.act[at + 1] = '_';
  return spool;
}

void PutSpool(const IndexerSpool& spool) {
  DriveRoot();
  if (chdir(HostPath("cwd").c_str()) != 0) abort();  // relative Write paths stay on the drive
  ClearHostDir("spool");
  WriteHostFile("_dat/tvk.cfg", kConfig);
  PutIfAny("incoming.mai", spool.mail);
  PutIfAny("incoming.nws", spool.news);
  PutIfAny("incoming.idx", spool.idx);
  PutIfAny("incoming.act", spool.act);
}

int RunIndexer(int options) {
  static char name[] = "tvkix", d[] = "-d", dir[] = "c:\\spool";
  // The order must match the OPTION_ bits, as the bit number is the index here.
  static char flags[][3] = {"-c", "-g", "-m", "-n", "-s"};
  IndexerArgs args;
  args.argv = {name, d, dir};
  for (int bit = 0; bit < 5; bit++)
    if (options & (1 << bit)) args.argv.push_back(flags[bit]);
  args.argv.push_back(nullptr);
  args.argv.pop_back();
  ReleaseRunState();
  int status = RunCatchingExit(RunMain, &args);
  ReleaseRunState();
  return status;
}

void CheckNoTemporaries() {
  for (const std::string& file : ListHostDir("spool")) {
    if (file.rfind("incoming.xx", 0) == 0 || file == "incoming.unx") {
      fprintf(stderr, "temporary file %s left in the spool\n", file.c_str());
      abort();
    }
  }
}

void CheckIndexInsideFiles() {
  std::string mail = ReadHostFile("spool/incoming.mai"), news = ReadHostFile("spool/incoming.nws");
  // The walk's result is ignored, so an index that breaks off is checked only up to that point;
  // LiveArticles is what rejects it.
  WalkIndex([&](const char* group, int type, int, int64_t offset, int64_t length) {
    const std::string& file = (type & 0x0F) == GROUP_MAIL ? mail : news;
    if (offset + length > static_cast<int64_t>(file.size())) {
      fprintf(stderr, "record of %s at %lld+%lld past the end of its file (%zu)\n", group,
              static_cast<long long>(offset), static_cast<long long>(length), file.size());
      abort();
    }
  });
}

void MarkArticles() {
  static const int kMarks[] = {0, ARTICLE_READ, ARTICLE_FILED | ARTICLE_READ, ARTICLE_OWN};
  DosFile* tva = DosOpen("c:\\spool\\incoming.tva", "rt");
  if (!tva) return;
  std::string out;
  char *subject, *author;
  int64_t length, offset;
  int flags;
  for (int i = 0; ReadArticleRecord(tva, &subject, &author, &length, &flags, &offset) == 0; i++) {
    char numbers[64];
    // Marks are ORed in, so flags the indexer set, such as deleted, survive.
    snprintf(numbers, sizeof numbers, "%lld %d %lld\r\n", static_cast<long long>(length), flags | kMarks[i % 4],
             static_cast<long long>(offset));
    out += std::string(subject) + "\r\n" + author + "\r\n" + numbers;
    MemFree(subject);
    MemFree(author);
  }
  DosClose(tva);
  WriteHostFile("spool/incoming.tva", out);
}

// Offsets stay out of the entries, so an article that compression moved still compares equal, and
// the multiset counts identical articles separately.
ArticleSet LiveArticles() {
  std::string mail = ReadHostFile("spool/incoming.mai"), news = ReadHostFile("spool/incoming.nws");
  ArticleSet set;
  bool whole = WalkIndex([&](const char* group, int type, int flags, int64_t offset, int64_t length) {
    if (flags & ARTICLE_DELETED) return;
    bool isMail = (type & 0x0F) == GROUP_MAIL;
    char marks[8];
    snprintf(marks, sizeof marks, "%02x ", flags & (ARTICLE_READ | ARTICLE_FILED | ARTICLE_OWN));
    // The NUL ends the group name, so group "ab" with text "c" differs from group "a" with text
    // "bc".
    set.insert(std::string(isMail ? "M " : "N ") + marks + group + '\0' +
               ReadRange(isMail ? mail : news, offset, length));
  });
  // A missing group index counts as no articles; one that exists but breaks off aborts, or a
  // partial set would be compared.
  if (!whole && HostFileExists("spool/incoming.tvg")) {
    fprintf(stderr, "the index the run wrote does not read back\n");
    abort();
  }
  return set;
}

}  // namespace fuzz
