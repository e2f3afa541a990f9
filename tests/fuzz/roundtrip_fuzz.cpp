// Fuzz target: index, mark articles as the reader would, compress, index
// again. Every article the first run did not kill must still be there after
// compression, byte for byte, with its marks, in a group of the same name and
// kind; the killed ones must be gone. Input as for
// the indexer target (the -c bit is ignored, Write rules
// become Kill rules).
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>
#include <algorithm>

#include "tests/fuzz/indexer_run.h"

namespace {

// Prints an article (group, then text) with its control bytes escaped.
void PrintArticle(const char* label, const std::string& article) {
  fprintf(stderr, "  %s: ", label);
  for (unsigned char c : article.substr(0, 300)) {
    if (c >= 0x20 && c < 0x7F)
      fputc(c, stderr);
    else
      fprintf(stderr, "\\x%02x", c);
  }
  fputc('\n', stderr);
}

void Fail(const char* what, const fuzz::ArticleSet& before, const fuzz::ArticleSet& after) {
  fprintf(stderr, "round trip: %s (%zu live articles before, %zu after)\n", what, before.size(), after.size());
  std::vector<std::string> lost, gained;
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(lost));
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(gained));
  for (size_t i = 0; i < lost.size() && i < 3; i++) PrintArticle("lost", lost[i]);
  for (size_t i = 0; i < gained.size() && i < 3; i++) PrintArticle("gained", gained[i]);
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::IndexerSpool spool = fuzz::SpoolFromInput(data, size);
  spool.options &= ~fuzz::OPTION_COMPRESS;
  // Write rules may replace any file, the spool's own included; they become
  // Kill rules so that the comparison stays about compression.
  for (char& c : spool.act)
    if (c == 'W' || c == 'w') c = 'K';
  fuzz::PutSpool(spool);
  if (fuzz::RunIndexer(spool.options) != 0) return 0;
  fuzz::MarkArticles();
  fuzz::ArticleSet before = fuzz::LiveArticles();
  if (fuzz::RunIndexer(spool.options | fuzz::OPTION_COMPRESS) != 0) {
    // A compression that gives up must say so and keep every article.
    fuzz::CheckNoTemporaries();
    return 0;
  }
  fuzz::CheckNoTemporaries();
  int status = fuzz::RunIndexer(spool.options);
  if (status != 0 && !before.empty()) {
    fuzz::ArticleSet none;
    Fail("the compressed spool does not index", before, none);
  }
  fuzz::ArticleSet after = status == 0 ? fuzz::LiveArticles() : fuzz::ArticleSet();
  if (before != after) Fail("articles changed", before, after);
  return 0;
}
