// One owner for the current selection: outside the group store's own files
// no source of the programs assigns the store's current group, article,
// folder file or loaded folder; screens go through SelectGroup, SelectArticle,
// ForgetArticle, SwapFolders and the other store operations.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kSelectionFields[] = {"currentGroup", "currentArticle", "selectedGroup",
                                        "currentArticleIndex", "currentFolderFile", "loadedFolder"};

// The selection field that line assigns ("Store.field = ..."), or "".
std::string AssignedSelectionField(const std::string& line) {
  for (const char* field : kSelectionFields) {
    const std::string name = std::string("Store.") + field;
    for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
      size_t after = at + name.size();
      if (after < line.size() && (isalnum(static_cast<unsigned char>(line[after])) || line[after] == '_'))
        continue;  // a longer name: currentArticleIndex for currentArticle
      size_t op = line.find_first_not_of(" \t", after);
      if (op != std::string::npos && line[op] == '=' && (op + 1 == line.size() || line[op + 1] != '='))
        return field;
    }
  }
  return "";
}

TEST(Owners, AssignmentsAreRecognised) {
  const char* const cases[][2] = {
      {"  Store.currentGroup = &Store.groups[0];", "currentGroup"},
      {"Store.currentArticleIndex=-1;", "currentArticleIndex"},
      {"  Store.currentArticle = nullptr;", "currentArticle"},
      {"  else if (Store.loadedFolder == b) Store.loadedFolder = a;", "loadedFolder"},
      {"  if (Store.currentGroup == nullptr) return;", ""},
      {"  ArticleEntry* a = Store.currentArticle;", ""},
      {"  Store.currentGroup->flags |= GROUP_INDEX_CHANGED;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(AssignedSelectionField(c[0]), c[1]) << c[0];
}

TEST(Owners, OnlyTheStoreAssignsTheSelection) {
  const fs::path root = TVK_SOURCE_DIR;
  for (const char* folder : {"reader", "bench"}) {
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string file = fs::relative(entry.path(), root).generic_string();
      if (file.rfind("reader/shell/store", 0) == 0) continue;  // the owner
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); n++) {
        std::string field = AssignedSelectionField(line);
        EXPECT_TRUE(field.empty()) << file << ":" << n << " assigns Store." << field
                                   << "; use the store's selection operations";
      }
    }
  }
}

}  // namespace
