// Timings of the reader's group store, each beside a reference command run on
// the same files in the same run (bench/reader_store.sh prepares the spools
// with tvkix and prints the ratios):
//   LoadArea of an index of 100 000 articles      vs  wc -l incoming.tva
//   opening the threaded article list of a group  vs  that LoadArea
//   of 99 999 articles (lines built, first page
//   drawn on the headless display)
//   leaving the area after deleting one article   vs  cp of both text files
//   of a 300 MB spool (compaction, both indexes,      and sync of the copies
//   flushed to disk)
//
// Environment: TVK_DRIVE_C (host directory of drive C:), TVK_BENCH_LOAD,
// TVK_BENCH_LIST and TVK_BENCH_SAVE (DOS paths of the spool directories on
// drive C:), TVK_DISPLAY=headless.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keyscript.h"
#include "reader/reading/lists.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"

namespace {

std::string g_spoolSetting;

std::string HostPath(const std::string& dosPath) {
  char host[4096];
  return DosHostPath(dosPath.c_str(), host, sizeof host) == 0 ? host : "";
}

bool UseSpool(const char* variable, benchmark::State& state) {
  const char* spool = getenv(variable);
  if (spool == nullptr) {
    state.SkipWithError("set TVK_BENCH_LOAD and TVK_BENCH_SAVE (see bench/reader_store.sh)");
    return false;
  }
  g_spoolSetting = spool;
  Settings.spool = g_spoolSetting.data();
  Settings.folder = g_spoolSetting.data();
  Settings.delreadnews = 0;
  return true;
}

bool LoadNews() {
  ResetStore();
  EnterArea(AreaNews);
  return LoadArea(true) == 0;
}

void Run(const std::string& command, benchmark::State& state) {
  if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

// LoadArea of the spool the variable names, and wc -l of its article index.
void LoadAreaOf(const char* variable, benchmark::State& state) {
  if (!UseSpool(variable, state)) return;
  for (auto _ : state) {
    if (!LoadNews()) {
      state.SkipWithError("LoadArea failed");
      break;
    }
    state.PauseTiming();
    state.counters["articles"] = Store.articleCount;
    CloseStore(false);
    state.ResumeTiming();
  }
}

void WcArticleIndexOf(const char* variable, benchmark::State& state) {
  if (!UseSpool(variable, state)) return;
  std::string tva = HostPath(g_spoolSetting + "\\incoming.tva");
  for (auto _ : state) Run("wc -l '" + tva + "' >/dev/null", state);
}

void BM_LoadArea(benchmark::State& state) { LoadAreaOf("TVK_BENCH_LOAD", state); }
void BM_WcArticleIndex(benchmark::State& state) { WcArticleIndexOf("TVK_BENCH_LOAD", state); }

// The reader's settings from the configuration file, and the display.
bool StartDisplay(benchmark::State& state) {
  static bool started = false;
  if (!started) {
    ReadReaderSettings(ConfigPath);
    if (GraphicsStart() != 0) {
      state.SkipWithError("no display (set TVK_DISPLAY=headless)");
      return false;
    }
    SetZoom(Settings.zoom);
    started = true;
  }
  return true;
}

// From choosing the group to the first page of its threaded article list on
// the screen; the list is then left at once (the key script is empty: Esc).
void BM_OpenArticleList(benchmark::State& state) {
  if (!StartDisplay(state) || !UseSpool("TVK_BENCH_LIST", state)) return;
  Settings.thread = 1;
  for (auto _ : state) {
    state.PauseTiming();
    if (!LoadNews() || Store.groupCount < 1) {
      state.SkipWithError("LoadArea failed");
      break;
    }
    state.counters["articles"] = Store.groups[0].count;
    ResetListStates();
    KeyScriptRestart();
    state.ResumeTiming();
    SelectGroup(0);
    OpenGroup();
    ArticleListScreen();
    state.PauseTiming();
    CloseStore(false);
    state.ResumeTiming();
  }
}

// The middle article of the last news group, not yet deleted.
ArticleEntry* MiddleNewsArticle() {
  const GroupEntry* group = &Store.groups[Store.groupCount - 1];
  for (int32_t i = group->first + group->count / 2; i < group->first + group->count; i++)
    if ((Store.articles[i].flags & ARTICLE_DELETED) == 0) return &Store.articles[i];
  return nullptr;
}

void BM_LeaveAfterDeletingOne(benchmark::State& state) {
  if (!UseSpool("TVK_BENCH_SAVE", state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    ArticleEntry* victim = LoadNews() ? MiddleNewsArticle() : nullptr;
    if (victim == nullptr) {
      state.SkipWithError("no news article to delete");
      break;
    }
    SetArticleFlags(int32_t(victim - Store.articles), victim->flags | ARTICLE_DELETED);
    state.ResumeTiming();
    CloseStore(true);
  }
}

void BM_CopyAndSync(benchmark::State& state) {
  if (!UseSpool("TVK_BENCH_SAVE", state)) return;
  std::string dir = HostPath(g_spoolSetting);
  std::string copy = "cp '" + dir + "/incoming.nws' '" + dir + "/copy.nws' && cp '" + dir + "/incoming.mai' '" + dir +
                     "/copy.mai' && sync '" + dir + "/copy.nws' '" + dir + "/copy.mai'";
  for (auto _ : state) {
    Run(copy, state);
    state.PauseTiming();
    Run("rm -f '" + dir + "/copy.nws' '" + dir + "/copy.mai'", state);
    state.ResumeTiming();
  }
}

// The middle live article of the groups of one kind (GROUP_MAIL or GROUP_NEWS).
ArticleEntry* MiddleLiveArticle(int kind) {
  int32_t first = -1, end = -1;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    if ((Store.groups[g].flags & kind) == 0) continue;
    if (first < 0) first = Store.groups[g].first;
    end = Store.groups[g].first + Store.groups[g].count;
  }
  for (int32_t i = first + (end - first) / 2; first >= 0 && i < end; i++)
    if ((Store.articles[i].flags & ARTICLE_DELETED) == 0) return &Store.articles[i];
  return nullptr;
}

// Leaving after deleting one article of the given kind: the compaction of
// that text file, both indexes and (news) incoming.idx, flushed to disk.
void LeaveAfterDeletingOneOf(int kind, const char* variable, benchmark::State& state) {
  if (!UseSpool(variable, state)) return;
  for (auto _ : state) {
    state.PauseTiming();
    ArticleEntry* victim = LoadNews() ? MiddleLiveArticle(kind) : nullptr;
    if (victim == nullptr) {
      state.SkipWithError("no article to delete");
      break;
    }
    SetArticleFlags(int32_t(victim - Store.articles), victim->flags | ARTICLE_DELETED);
    state.ResumeTiming();
    CloseStore(true);
  }
}

void BM_LeaveMail(benchmark::State& state) { LeaveAfterDeletingOneOf(GROUP_MAIL, "TVK_BENCH_SAVE_MAIL", state); }
void BM_LeaveNews(benchmark::State& state) { LeaveAfterDeletingOneOf(GROUP_NEWS, "TVK_BENCH_SAVE_NEWS", state); }

// cp of one text file and sync of the copy: what writing the new text costs.
void CopyTextAndSync(const char* variable, const char* name, benchmark::State& state) {
  if (!UseSpool(variable, state)) return;
  std::string dir = HostPath(g_spoolSetting);
  std::string copy = "cp '" + dir + "/" + name + "' '" + dir + "/copy.txt' && sync '" + dir + "/copy.txt'";
  for (auto _ : state) {
    Run(copy, state);
    state.PauseTiming();
    Run("rm -f '" + dir + "/copy.txt'", state);
    state.ResumeTiming();
  }
}

void BM_CopyMailAndSync(benchmark::State& state) { CopyTextAndSync("TVK_BENCH_SAVE_MAIL", "incoming.mai", state); }
void BM_CopyNewsAndSync(benchmark::State& state) { CopyTextAndSync("TVK_BENCH_SAVE_NEWS", "incoming.nws", state); }

// LoadArea of a spool whose action file's kill lines the reader applies.
void BM_LoadAreaWithKillLines(benchmark::State& state) { LoadAreaOf("TVK_BENCH_KILL", state); }
void BM_WcKillArticleIndex(benchmark::State& state) { WcArticleIndexOf("TVK_BENCH_KILL", state); }

BENCHMARK(BM_LoadArea)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WcArticleIndex)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_OpenArticleList)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LeaveAfterDeletingOne)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyAndSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LeaveMail)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyMailAndSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LeaveNews)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_CopyNewsAndSync)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_LoadAreaWithKillLines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WcKillArticleIndex)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
