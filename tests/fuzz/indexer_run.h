// Running the whole indexer inside a fuzz target: a spool built from the
// input, one in-process run of tvkix with its exit turned into a return, and
// the articles of the index it wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace fuzz {

enum {
  OPTION_COMPRESS = 0x01,      // -c
  OPTION_NOGRPSORT = 0x02,     // -g
  OPTION_NOMAILTHREAD = 0x04,  // -m
  OPTION_NONEWSTHREAD = 0x08,  // -n
  OPTION_NOMAILSORT = 0x10,    // -s
};

struct IndexerSpool {
  int options;
  std::string mail, news, idx, act;  // an empty text leaves its file out
};

// Byte 0 the options, then mail, news, index and action file cut at "\n#~#~\n".
// ".." in the action file becomes "._" so that its Write rules stay on drive C:.
IndexerSpool SpoolFromInput(const uint8_t* data, size_t size);
// Empties the spool directory and writes the configuration and the spool.
void PutSpool(const IndexerSpool& spool);
// One run of tvkix -d c:\spool with the options. Returns its exit status.
int RunIndexer(int options);

// Aborts when a temporary file of the indexer is left in the spool directory.
void CheckNoTemporaries();
// Aborts when a record of incoming.tva lies outside its group's text file.
void CheckIndexInsideFiles();

// Sets read, filed and own marks on the records of incoming.tva, as the
// reader's save would, one of four in turn (none, read, filed, own).
void MarkArticles();

// Each article not flagged killed in the index: group kind, its read, filed
// and own marks and group name, then its bytes.
using ArticleSet = std::multiset<std::string>;
ArticleSet LiveArticles();

}  // namespace fuzz
