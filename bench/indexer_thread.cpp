// Threading speed: ThreadInsert (subject index) against ThreadInsertPlain (the
// plain walk) on one group of mail-like subjects, ThreadInsert alone on large
// groups, and on shapes that defeat naive indexes (every subject the same,
// every subject different, one subject that prefixes all others).
// Counters: index_bytes_per_article is the index's memory at the end of a run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "indexer/spool.h"
#include "indexer/thread.h"
#include "kit/mem.h"

namespace {

uint64_t g_state = 0x2545F4914F6CDD1Dull;

uint32_t Below(uint32_t n) {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 7;
  g_state ^= g_state << 17;
  return static_cast<uint32_t>(g_state >> 11) % n;
}

const char* const kWords[] = {
    "palmtop", "battery", "screen",   "modem",    "serial",  "cable",  "driver",  "memory", "card",    "flash",
    "backup",  "meeting", "tomorrow", "question", "problem", "update", "release", "news",   "mail",    "reader",
    "spool",   "index",   "thread",   "offline",  "editor",  "macro",  "file",    "folder", "disk",    "error",
    "weekend", "party",   "dinner",   "trip",     "budget",  "report", "printer", "font",   "network", "server",
    "why",     "how",     "help",     "needed",   "sale",    "new",    "old",     "broken", "working", "again"};

// Mail-like subjects: about a fifth start threads, most others reply to a
// recent thread ("Re:" in several spellings), some extend a thread's subject.
std::vector<std::string> MailSubjects(size_t count) {
  g_state = 0x2545F4914F6CDD1Dull;
  std::vector<std::string> bases, subjects;
  for (size_t i = 0; i < count; i++) {
    uint32_t r = Below(100);
    if (bases.empty() || r < 22) {
      std::string s;
      for (uint32_t w = 0, n = 2 + Below(6); w < n; w++) s += (w ? " " : "") + std::string(kWords[Below(50)]);
      bases.push_back(s);
      subjects.push_back(s);
      continue;
    }
    size_t span = bases.size() < 400 ? bases.size() : 400;
    uint32_t range = static_cast<uint32_t>(span), back = Below(range) * Below(range) / range;
    std::string base = bases[bases.size() - 1 - back];
    if (r < 26) {
      base += std::string(" ") + kWords[Below(50)];
      bases.push_back(base);
      subjects.push_back(base);
    } else {
      static const char* const prefixes[] = {"Re: ", "Re: ", "RE: ", "re: ", "Re: Re: "};
      subjects.push_back(prefixes[Below(5)] + base);
    }
  }
  return subjects;
}

std::vector<std::string> Shape(int shape, size_t count) {
  std::vector<std::string> subjects;
  for (size_t i = 0; i < count; i++) {
    if (shape == 0)
      subjects.push_back("Re: the same subject");
    else if (shape == 1)
      subjects.push_back("subject " + std::to_string(i));
    else
      subjects.push_back(i % 10 == 0 ? "[list]" : "[list] topic " + std::to_string(i));
  }
  return subjects;
}

template <void (*Insert)(SpoolGroup*, SpoolArticle*, bool)>
void RunThreading(benchmark::State& state, const std::vector<std::string>& subjects) {
  std::vector<SpoolArticle> articles(subjects.size());
  double indexBytes = 0;
  for (auto _ : state) {
    SpoolGroup group{};
    size_t before = MemUsedBytes();
    for (size_t i = 0; i < subjects.size(); i++) {
      articles[i] = SpoolArticle{};
      articles[i].subject = const_cast<char*>(subjects[i].c_str());
      Insert(&group, &articles[i], true);
    }
    indexBytes = static_cast<double>(MemUsedBytes() - before);
    benchmark::DoNotOptimize(group.list);
    ThreadRelease(&group);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(subjects.size()));
  state.counters["index_bytes_per_article"] = indexBytes / static_cast<double>(subjects.size());
}

void BM_ThreadInsert(benchmark::State& state) {
  RunThreading<ThreadInsert>(state, MailSubjects(static_cast<size_t>(state.range(0))));
}

void BM_ThreadInsertPlain(benchmark::State& state) {
  RunThreading<ThreadInsertPlain>(state, MailSubjects(static_cast<size_t>(state.range(0))));
}

// range(0): 0 all subjects the same, 1 all different, 2 one subject prefixing the others.
void BM_ThreadInsertShape(benchmark::State& state) {
  RunThreading<ThreadInsert>(state, Shape(static_cast<int>(state.range(0)), 100000));
}

}  // namespace

BENCHMARK(BM_ThreadInsert)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadInsertPlain)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThreadInsertShape)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
