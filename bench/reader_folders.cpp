// Timings of filing and folder loading, each beside a reference command on
// the same bytes in the same run (bench/reader_folders.sh prints the ratios):
//   filing a news group of 1 000 and of 10 000 articles into a new folder
//     (texts, index and folder list on disk)   vs  cp of the group's text + sync
//   opening a folder of 50 000 articles        vs  wc -l of its index
//
// Environment: TVK_DRIVE_C (host directory of drive C:); the spools are made
// under it on first use: c:\g1000, c:\g10000 (news) and c:\f50000 (a folder).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"

namespace {

std::string g_spool, g_folder;

std::string HostPath(const std::string& dosPath) {
  char host[4096];
  return DosHostPath(dosPath.c_str(), host, sizeof host) == 0 ? host : "";
}

// An article of about 2 KB, different for every n.
std::string ArticleText(long n) {
  std::string text = "Path: news!bench\r\nFrom: Poster " + std::to_string(n % 97) + " <p" + std::to_string(n % 97) +
                     "@example.org>\r\nSubject: Thread " + std::to_string(n / 5) + "\r\nMessage-ID: <" +
                     std::to_string(n) + "@bench>\r\n\r\n";
  for (int line = 0; line < 30; line++)
    text += "Line " + std::to_string(line) + " of article " + std::to_string(n) + ", filler text to sixty-odd.\r\n";
  return text;
}

void WriteHostFile(const std::string& path, const std::string& text) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
}

// The text and index of count articles in separator format.
void MakeArticles(long count, std::string* text, std::string* index) {
  const std::string sep("\x01\x01\x01\x01\r\n");
  for (long n = 0; n < count; n++) {
    std::string article = ArticleText(n);
    *index += "Thread " + std::to_string(n / 5) + "\r\nPoster " + std::to_string(n % 97) + "\r\n" +
              std::to_string(article.size()) + " 0 " + std::to_string(text->size() + sep.size()) + "\r\n";
    *text += sep + article + sep;
  }
}

// c:\gN: one news group of count articles, as the reader's save leaves it.
std::string MakeNewsSpool(long count) {
  std::string dos = "c:\\g" + std::to_string(count), dir = HostPath(dos);
  if (DosIsFile((dos + "\\incoming.tvg").c_str())) return dos;
  std::string command = "mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) return dos;
  std::string text, index;
  MakeArticles(count, &text, &index);
  char line[64];
  snprintf(line, sizeof line, "00001\r\n%05ld 001 incoming alt.bench\r\n", count);
  WriteHostFile(dir + "/incoming.nws", text);
  WriteHostFile(dir + "/incoming.tva", index);
  WriteHostFile(dir + "/incoming.idx", "N 00000006 alt.bench\r\n");
  WriteHostFile(dir + "/incoming.tvg", line);
  return dos;
}

// c:\fN: a folder directory with the folder "Big" of count articles.
std::string MakeFolder(long count) {
  std::string dos = "c:\\f" + std::to_string(count), dir = HostPath(dos);
  if (DosIsFile((dos + "\\folders.tvg").c_str())) return dos;
  std::string command = "mkdir -p '" + dir + "'";
  if (std::system(command.c_str()) != 0) return dos;
  std::string text, index;
  MakeArticles(count, &text, &index);
  char line[64];
  snprintf(line, sizeof line, "00001\r\n%05ld 001 big Big\r\n", count);
  WriteHostFile(dir + "/big.nws", text);
  WriteHostFile(dir + "/big.tva", index);
  WriteHostFile(dir + "/folders.tvg", line);
  return dos;
}

void UseDirectories(const std::string& spool, const std::string& folder) {
  g_spool = spool;
  g_folder = folder;
  Settings.spool = g_spool.data();
  Settings.folder = g_folder.data();
  Settings.move = 0;
  Settings.delreadnews = 0;
}

void Run(const std::string& command, benchmark::State& state) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

void RemoveFolderFiles() {
  for (const char* name : {"\\folders.tvg", "\\filed.nws", "\\filed.tva"}) DosRemove((g_folder + name).c_str());
}

// A fresh news area with no folder yet, as a filing starts from. false
// (state told) when the area does not load.
bool LoadAreaForFiling(benchmark::State& state) {
  RemoveFolderFiles();
  ResetStore();
  EnterArea(AreaNews);
  if (LoadArea(true) == 0) return true;
  state.SkipWithError("LoadArea failed");
  return false;
}

void BM_FileGroup(benchmark::State& state) {
  std::string spool = MakeNewsSpool(state.range(0));
  UseDirectories(spool, spool);
  for (auto _ : state) {
    state.PauseTiming();
    if (!LoadAreaForFiling(state)) break;
    SelectGroup(0);
    state.ResumeTiming();
    long filed = FileArticles(0, Store.groups[0].count, "Filed", "filed");
    state.PauseTiming();
    if (filed != state.range(0)) state.SkipWithError("not every article was filed");
    CloseStore(false);
    state.ResumeTiming();
  }
  state.counters["articles"] = double(state.range(0));
}

// cp of dir/name to a copy and sync of the copy, the reference of a filing.
void CopyAndSync(const std::string& dir, const char* name, benchmark::State& state) {
  std::string copy = "cp '" + dir + "/" + name + "' '" + dir + "/copy.nws' && sync '" + dir + "/copy.nws'";
  for (auto _ : state) {
    Run(copy, state);
    state.PauseTiming();
    Run("rm -f '" + dir + "/copy.nws'", state);
    state.ResumeTiming();
  }
}

void BM_CopyAndSync(benchmark::State& state) {
  CopyAndSync(HostPath(MakeNewsSpool(state.range(0))), "incoming.nws", state);
}

// Filing the largest news group of a realistic spool (TVK_BENCH_FILE, indexed
// by tvkix; bench/reader_folders.sh makes it): its articles in the list's
// order, which is not the order of the text, into a new folder.
void BM_FileRealisticGroup(benchmark::State& state) {
  const char* spool = getenv("TVK_BENCH_FILE");
  if (spool == nullptr) {
    state.SkipWithError("set TVK_BENCH_FILE (see bench/reader_folders.sh)");
    return;
  }
  UseDirectories(spool, spool);
  long filed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!LoadAreaForFiling(state)) break;
    int32_t largest = 0;
    for (int32_t g = 1; g < Store.groupCount; g++)
      if (Store.groups[g].count > Store.groups[largest].count) largest = g;
    SelectGroup(largest);
    const GroupEntry* group = &Store.groups[largest];
    state.ResumeTiming();
    filed = FileArticles(group->first, group->first + group->count, "Filed", "filed");
    state.PauseTiming();
    if (filed <= 0) state.SkipWithError("nothing was filed");
    CloseStore(false);
    state.ResumeTiming();
  }
  state.counters["articles"] = double(filed);
}

// cp of the folder text the last filing wrote, and sync of the copy.
void BM_CopyFiledAndSync(benchmark::State& state) {
  const char* spool = getenv("TVK_BENCH_FILE");
  std::string dir = spool != nullptr ? HostPath(spool) : "";
  if (spool == nullptr || !DosIsFile((std::string(spool) + "\\filed.nws").c_str())) {
    state.SkipWithError("no filed.nws: run BM_FileRealisticGroup first");
    return;
  }
  CopyAndSync(dir, "filed.nws", state);
}

void BM_OpenFolder(benchmark::State& state) {
  std::string folder = MakeFolder(state.range(0));
  UseDirectories(folder, folder);
  for (auto _ : state) {
    ResetStore();
    EnterArea(AreaFolders);
    if (LoadArea(true) != 0) {
      state.SkipWithError("LoadArea failed");
      break;
    }
    SelectGroup(0);
    if (OpenGroup() != 0 || Store.articleCount != state.range(0)) state.SkipWithError("the folder did not load");
    state.PauseTiming();
    CloseStore(false);
    state.ResumeTiming();
  }
}

void BM_WcFolderIndex(benchmark::State& state) {
  std::string tva = HostPath(MakeFolder(state.range(0)) + "\\big.tva");
  for (auto _ : state) Run("wc -l '" + tva + "' >/dev/null", state);
}

BENCHMARK(BM_FileGroup)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyAndSync)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FileRealisticGroup)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyFiledAndSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_OpenFolder)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_WcFolderIndex)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
