// One owner for the group store: outside the store's own files no source of
// the programs or the benchmarks writes a field of Store, nor anything reached
// through one (Store.groups[g].count, Store.currentGroup->flags); screens go
// through SelectGroup, SetArticleFlags, NoteGroupChanged and the other store
// operations. A write is an assignment, a compound assignment, or ++ / --.
// The fields are read from the store's header, so a new one is covered too.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

namespace fs = std::filesystem;

namespace {

bool IsNameCharacter(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The end of the subscripts and member accesses that follow a field name at
// p ("[g].count", "->flags"), or p when none follows.
size_t SkipAccesses(const std::string& line, size_t p) {
  for (;;) {
    if (p < line.size() && line[p] == '[') {
      int depth = 0;
      for (; p < line.size(); p++) {
        if (line[p] == '[') depth++;
        if (line[p] == ']' && --depth == 0) break;
      }
      if (p == line.size()) return p;
      p++;
    } else if (line.compare(p, 2, "->") == 0 || (p < line.size() && line[p] == '.')) {
      p += line[p] == '.' ? 1 : 2;
      while (p < line.size() && IsNameCharacter(line[p])) p++;
    } else {
      return p;
    }
  }
}

// Whether the text at p writes what stands before it: "=" (not "=="), a
// compound assignment, "++" or "--".
bool WritesAt(const std::string& line, size_t p) {
  p = line.find_first_not_of(" \t", p);
  if (p == std::string::npos) return false;
  if (line.compare(p, 2, "++") == 0 || line.compare(p, 2, "--") == 0) return true;
  if (line[p] == '=') return p + 1 == line.size() || line[p + 1] != '=';
  static const char* const kCompound[] = {"+=", "-=", "*=", "/=", "%=", "|=", "&=", "^=", "<<=", ">>="};
  for (const char* op : kCompound)
    if (line.compare(p, strlen(op), op) == 0) return true;
  return false;
}

// The field of Store that line writes ("Store.field... = ..." or "++Store.field"), or "".
std::string WrittenStoreField(const std::string& line) {
  const std::string name = "Store.";
  for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
    if (at > 0 && (IsNameCharacter(line[at - 1]) || line[at - 1] == '.')) continue;  // OtherStore.
    size_t p = at + name.size(), start = p;
    while (p < line.size() && IsNameCharacter(line[p])) p++;
    const std::string field = line.substr(start, p - start);
    size_t b = at;
    while (b > 0 && (line[b - 1] == ' ' || line[b - 1] == '\t')) b--;
    bool prefixed = b >= 2 && (line.compare(b - 2, 2, "++") == 0 || line.compare(b - 2, 2, "--") == 0);
    if (prefixed || WritesAt(line, SkipAccesses(line, p))) return field;
  }
  return "";
}

// The fields of GroupStore as its header declares them.
std::set<std::string> StoreFields() {
  std::ifstream in(fs::path(TVK_SOURCE_DIR) / "reader/shell/store.h");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t begin = text.find("struct GroupStore {");
  size_t end = text.find("};", begin);
  std::set<std::string> fields;
  if (begin == std::string::npos || end == std::string::npos) return fields;
  std::string body = text.substr(begin, end - begin);
  std::regex field(R"(\n\s*[A-Za-z_][\w*\s]*?[\s*]([A-Za-z_]\w*)(\[\d+\])?;)");
  for (std::sregex_iterator m(body.begin(), body.end(), field), none; m != none; ++m) fields.insert((*m)[1]);
  return fields;
}

TEST(Owners, WritesAreRecognised) {
  const char* const cases[][2] = {
      {"  Store.currentGroup = &Store.groups[0];", "currentGroup"},
      {"Store.currentArticleIndex=-1;", "currentArticleIndex"},
      {"  else if (Store.loadedFolder == b) Store.loadedFolder = a;", "loadedFolder"},
      {"  Store.dirty = true;", "dirty"},
      {"  Store.articles[i].flags |= ARTICLE_DELETED;", "articles"},
      {"  Store.groups[g].count -= static_cast<int32_t>(run->filed - mark.filed);", "groups"},
      {"  GroupEntry* group = &Store.groups[Store.groupCount++];", "groupCount"},
      {"  Store.currentGroup->flags |= GROUP_INDEX_CHANGED;", "currentGroup"},
      {"  --Store.articleCount;", "articleCount"},
      {"  Store.groups[Store.articles[i].flags].name = x;", "groups"},
      {"  if (Store.currentGroup == nullptr) return;", ""},
      {"  ArticleEntry* a = Store.currentArticle;", ""},
      {"  SetArticleFlags(i, Store.articles[i].flags | ARTICLE_READ);", ""},
      {"  if (Store.articles[i].flags != before) n++;", ""},
      {"  int32_t n = Store.groupCount - 1;", ""},
      {"  GroupStore copy = OtherStore.dirty = x;", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WrittenStoreField(c[0]), c[1]) << c[0];
}

TEST(Owners, EveryFieldOfTheStoreIsKnown) {
  std::set<std::string> fields = StoreFields();
  for (const char* f : {"area", "groups", "groupCount", "articles", "articleCount", "selectedGroup", "currentGroup",
                        "currentArticle", "dirty", "textFile", "rememberedGroup"})
    EXPECT_TRUE(fields.count(f)) << f << " was not read from GroupStore";
  for (const std::string& f : fields) EXPECT_EQ(WrittenStoreField("  Store." + f + " = 0;"), f);
}

TEST(Owners, OnlyTheStoreWritesTheStore) {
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
        std::string field = WrittenStoreField(line);
        EXPECT_TRUE(field.empty()) << file << ":" << n << " writes Store." << field << "; use the store's operations";
      }
    }
  }
}

}  // namespace
