// The layers of the tree and who may include whose headers:
//   kit <- store <- indexer        kit <- store <- reader (shell, reading, writing)
//   kit <- store <- sync
// kit/screen belongs to the reader alone; the three programs never include
// each other. Inside the reader every module has a rank (kReaderOrder),
// the entry and start-up on top, the main menu, the screens, the operations
// they call, the group store, and the utilities and records at the bottom; a
// module includes only modules ranked below it, and the group store's shared
// internals stay with the store. Every source file of the programs is read and
// each of its #include "..." lines checked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The layer a path belongs to, by its leading folders.
enum Layer { KIT, KIT_SCREEN, STORE, INDEXER, READER, SYNC, OTHER };

Layer LayerOf(const std::string& path) {
  auto under = [&](const char* folder) { return path.rfind(folder, 0) == 0; };
  if (under("kit/screen/")) return KIT_SCREEN;
  if (under("kit/")) return KIT;
  if (under("store/")) return STORE;
  if (under("indexer/")) return INDEXER;
  if (under("reader/")) return READER;
  if (under("sync/")) return SYNC;
  return OTHER;
}

// Headers only some files may include: those whose paths begin with one of
// the includers.
struct PrivateHeader {
  const char* header;
  std::vector<std::string> includers;
};

const PrivateHeader kPrivateHeaders[] = {
    {"reader/shell/store_internal.h", {"reader/shell/store"}},  // the group store's files
};

// The reader's modules from the top down, each with its rank. A module is the
// file stem (path without extension) of its row, or a stem that continues it
// after '_' (store_save.cpp is the group store's); it may include the headers
// of its own module and of the modules ranked below it. A new file of the
// reader gets a row here.
struct ReaderModule {
  const char* stem;
  int rank;
};

const ReaderModule kReaderOrder[] = {
    {"reader/shell/reader_main", 13},  // the entry
    {"reader/shell/startup", 12},     {"reader/shell/mainmenu", 11},
    {"reader/reading/lists", 10},                                       // the list screens
    {"reader/reading/listcmds", 9},   {"reader/reading/liststate", 8},  // the lists' shared state
    {"reader/reading/viewer", 8},     {"reader/reading/import", 7},
    {"reader/reading/pages", 2},  // the viewer's text as pages
    {"reader/reading/filing", 6},     {"reader/reading/folders", 5},
    {"reader/writing/composer", 5},   {"reader/shell/kill", 5},
    {"reader/writing/outgoing", 4},   {"reader/shell/editor", 4},
    {"reader/shell/store", 3},                                      // the group store and its internals
    {"reader/writing/fields", 3},     {"reader/shell/replies", 2},  // the replies area's tables
    {"reader/shell/shutdown", 2},     {"reader/writing/headertext", 2},
    {"reader/shell/utils", 1},        {"reader/writing/mime", 1},
    {"reader/writing/bodytext", 1},   {"reader/shell/settings", 0},
    {"reader/shell/entries", 0},      {"reader/writing/utf8", 0},  // the outgoing texts' UTF-8
};

// The row of a reader file, or nullptr when it has none.
const ReaderModule* ReaderModuleOf(const std::string& path) {
  const std::string stem = path.substr(0, path.rfind('.'));
  for (const ReaderModule& m : kReaderOrder) {
    const size_t n = strlen(m.stem);
    if (stem.compare(0, n, m.stem) == 0 && (stem.size() == n || stem[n] == '_')) return &m;
  }
  return nullptr;
}

// Why a reader file may not include a reader header, or "".
std::string ReaderFault(const std::string& file, const std::string& header) {
  const ReaderModule* from = ReaderModuleOf(file);
  const ReaderModule* to = ReaderModuleOf(header);
  if (from == nullptr) return "kReaderOrder in tests/layering has no row for " + file;
  if (to == nullptr) return "kReaderOrder in tests/layering has no row for " + header;
  if (from == to || to->rank < from->rank) return "";
  return "the reader's order ranks it below what it includes";
}

// Why file may not include header, or "" when it may.
std::string IncludeFault(const std::string& file, const std::string& header) {
  const std::string stem = file.substr(0, file.rfind('.'));
  if (header.substr(0, header.rfind('.')) == stem) return "";  // a module's own header
  for (const PrivateHeader& p : kPrivateHeaders) {
    if (header != p.header) continue;
    for (const std::string& allowed : p.includers)
      if (file.rfind(allowed, 0) == 0) return "";
    return "only its own module includes it";
  }
  static const bool allowed[6][6] = {
      // includes:  KIT    SCREEN STORE  INDEXER READER SYNC
      /* KIT */ {true, false, false, false, false, false},
      /* SCREEN */ {true, true, false, false, false, false},
      /* STORE */ {true, false, true, false, false, false},
      /* INDEXER */ {true, false, true, true, false, false},
      /* READER */ {true, true, true, false, true, false},
      /* SYNC */ {true, false, true, false, false, true},
  };
  static const char* const names[] = {"kit", "kit/screen", "store", "indexer", "reader", "sync"};
  Layer from = LayerOf(file), to = LayerOf(header);
  if (from == OTHER) return "";
  if (to == OTHER) return "not a header of the programs' layers";
  if (!allowed[from][to]) return std::string(names[from]) + " may not include " + names[to];
  return from == READER && to == READER ? ReaderFault(file, header) : "";
}

// The header of a line '#include "header"' (blanks allowed around '#'), or "".
std::string QuotedInclude(const std::string& line) {
  size_t p = line.find_first_not_of(" \t");
  if (p == std::string::npos || line[p] != '#') return "";
  p = line.find_first_not_of(" \t", p + 1);
  if (p == std::string::npos || line.compare(p, 7, "include") != 0) return "";
  size_t open = line.find_first_not_of(" \t", p + 7);
  if (open == std::string::npos || line[open] != '"') return "";
  size_t close = line.find('"', open + 1);
  return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

std::vector<std::string> QuotedIncludes(const fs::path& file) {
  std::vector<std::string> headers;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::string header = QuotedInclude(line);
    if (!header.empty()) headers.push_back(header);
  }
  return headers;
}

TEST(Layering, RuleCases) {
  struct Case {
    const char* file;
    const char* header;
    bool allowed;
  } cases[] = {
      {"kit/dos.cpp", "kit/mem.h", true},
      {"kit/dos.cpp", "kit/screen/graphics.h", false},
      {"kit/mem.cpp", "store/records.h", false},
      {"kit/screen/menu.cpp", "kit/mem.h", true},
      {"kit/screen/menu.cpp", "reader/shell/utils.h", false},
      {"store/records.cpp", "kit/dos.h", true},
      {"store/records.cpp", "kit/screen/prompt.h", false},
      {"store/records.cpp", "indexer/scan.h", false},
      {"store/records.cpp", "reader/shell/store.h", false},
      {"indexer/scan.cpp", "store/headers.h", true},
      {"indexer/scan.cpp", "reader/shell/store.h", false},
      {"indexer/scan.cpp", "kit/screen/keys.h", false},
      {"reader/shell/store.cpp", "indexer/spool.h", false},
      {"reader/writing/composer.cpp", "reader/shell/store.h", true},
      {"reader/reading/viewer.cpp", "kit/screen/menu.h", true},
      {"reader/reading/viewer.cpp", "store/records.h", true},
      {"reader/shell/reader_main.cpp", "reader/shell/startup.h", true},
      {"reader/shell/startup.cpp", "reader/shell/startup.h", true},
      {"reader/shell/mainmenu.cpp", "reader/shell/startup.h", false},
      {"reader/writing/outgoing.cpp", "reader/shell/startup.h", false},
      {"reader/shell/store_save.cpp", "reader/shell/store_internal.h", true},
      {"reader/shell/store_places.cpp", "reader/shell/store_internal.h", true},
      {"reader/reading/folders.cpp", "reader/shell/store_internal.h", false},
      {"reader/shell/utils.cpp", "tests/support/e2e.h", false},
      {"reader/shell/mainmenu.cpp", "reader/reading/lists.h", true},
      {"reader/shell/store.cpp", "reader/shell/replies.h", true},
      {"reader/shell/store_save.cpp", "reader/shell/utils.h", true},
      {"reader/shell/store.cpp", "reader/reading/viewer.h", false},  // the store up into a screen
      {"reader/shell/store_save.cpp", "reader/shell/mainmenu.h", false},
      {"reader/shell/utils.cpp", "reader/shell/store.h", false},
      {"reader/reading/viewer.cpp", "reader/reading/lists.h", false},
      {"reader/reading/liststate.h", "reader/reading/viewer.h", false},  // same rank
      {"reader/reading/lists.h", "reader/reading/liststate.h", true},
      {"reader/writing/mime.cpp", "reader/writing/outgoing.h", false},
      {"reader/reading/newscreen.cpp", "reader/shell/store.h", false},  // no row yet
      {"sync/newsmerge.cpp", "store/replace.h", true},
      {"sync/send.cpp", "reader/writing/outgoing.h", false},
      {"sync/send.cpp", "indexer/scan.h", false},
      {"sync/run.cpp", "kit/screen/prompt.h", false},
      {"indexer/scan.cpp", "sync/sync.h", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IncludeFault(c.file, c.header).empty(), c.allowed) << c.file << " -> " << c.header;
}

TEST(Layering, IncludeLinesAreRead) {
  const char* const cases[][2] = {
      {"#include \"kit/dos.h\"", "kit/dos.h"},
      {"  #  include  \"reader/shell/store.h\"  // why", "reader/shell/store.h"},
      {"#include <cstdio>", ""},
      {"// #include \"kit/mem.h\"", ""},
      {"#pragma once", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(QuotedInclude(c[0]), c[1]) << c[0];
}

TEST(Layering, EveryIncludeOfTheProgramsKeepsTheOrder) {
  const fs::path root = TVK_SOURCE_DIR;
  int files = 0;
  for (const char* folder : {"kit", "store", "indexer", "reader", "sync"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string file = fs::relative(entry.path(), root).generic_string();
      files++;
      for (const std::string& header : QuotedIncludes(entry.path())) {
        std::string fault = IncludeFault(file, header);
        EXPECT_TRUE(fault.empty()) << file << " includes " << header << ": " << fault;
      }
    }
  }
  EXPECT_GT(files, 50);  // the tree was found
}

}  // namespace
