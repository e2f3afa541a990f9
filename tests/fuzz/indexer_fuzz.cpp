// Fuzz target: the whole indexer on a spool built from the input. Byte 0
// chooses the options (bit 0 -c, 1 -g, 2 -m, 3 -n, 4 -s); the rest is cut at
// "\n#~#~\n" into incoming.mai, incoming.nws, incoming.idx and incoming.act
// (an empty part leaves its file out). After the run every record of the
// index it wrote must lie inside its text file, and no temporary file may
// stay; run again after its records were marked, it keeps every mark.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/fuzz/indexer_run.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::IndexerSpool spool = fuzz::SpoolFromInput(data, size);
  fuzz::PutSpool(spool);
  int status = fuzz::RunIndexer(spool.options);
  fuzz::CheckNoTemporaries();
  if (status != 0) return 0;
  fuzz::CheckIndexInsideFiles();
  // Indexed again with nothing delivered, every article keeps its marks.
  // (Write rules may rewrite the spool itself, and -c has a target of its own.)
  if ((spool.options & fuzz::OPTION_COMPRESS) || spool.act.find_first_of("Ww") != std::string::npos) return 0;
  fuzz::MarkArticles();
  fuzz::ArticleSet marked = fuzz::LiveArticles();
  if (fuzz::RunIndexer(spool.options) != 0) abort();
  if (fuzz::LiveArticles() != marked) {
    fprintf(stderr, "marks lost or changed by a second run\n");
    abort();
  }
  return 0;
}
