// Fuzz target: the reader's group store on mutated index files over text
// files. Byte 0: bit 0 the folder area instead of news and mail, bit 1
// delreadnews, bits 2-4 which articles the user deletes (every n-th), bit 5
// every article read. The rest is cut at "\n#~#~\n" into incoming.tvg,
// incoming.tva, incoming.mai, incoming.nws and incoming.idx (the folder area:
// folders.tvg, fold.tva and fold.nws, the list also read as filing reads it).
// Every group is opened and every article whose place checks out is read;
// then the area is saved. No save may leave a temporary file behind.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/fault.h"
#include "kit/mem.h"
#include "kit/screen/keyscript.h"
#include "reader/reading/folders.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/records.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

char g_spool[] = "c:\\spool";
char g_folder[] = "c:\\folder";

void Prepare() {
  static bool done = false;
  if (done) return;
  done = true;
  fuzz::DriveRoot();
  fuzz::UseSilentScreen();
  unsetenv("TVK_FAIL");
  unsetenv("TVK_CRASH");
  FaultReset();
  fuzz::WriteHostFile("_dat/tvk.cfg",
                      "[TVK]\r\nuser=me\r\nhost=example.org\r\nspool=c:\\spool\r\nfolder=c:\\folder\r\n");
}

void PutArea(bool folders, const std::vector<std::string>& parts) {
  fuzz::ClearHostDir("spool");
  fuzz::ClearHostDir("folder");
  static const char* const kNews[] = {"spool/incoming.tvg", "spool/incoming.tva", "spool/incoming.mai",
                                      "spool/incoming.nws", "spool/incoming.idx"};
  static const char* const kFolders[] = {"folder/folders.tvg", "folder/fold.tva", "folder/fold.nws"};
  for (size_t i = 0; i < parts.size(); i++) {
    const char* name = folders ? (i < 3 ? kFolders[i] : nullptr) : kNews[i];
    if (name && !parts[i].empty()) fuzz::WriteHostFile(name, parts[i]);
  }
}

// Reads the article's bytes the way the viewer does, once its place checks out.
void ReadArticle(const ArticleEntry* a) {
  if (CheckArticlePlace(a) != 0) return;
  if (a->offset < 0 || a->length < 0 || a->offset + a->length > Store.textSize) abort();
  std::vector<char> bytes(static_cast<size_t>(a->length < 65536 ? a->length : 65536));
  if (DosSeek(Store.textFile, a->offset, SEEK_SET) == 0) (void)DosRead(bytes.data(), bytes.size(), Store.textFile);
}

void MarkArticle(ArticleEntry* a, int32_t index, int pattern) {
  if (pattern & 0x20) a->flags |= ARTICLE_READ;
  int every = (pattern >> 2) & 7;
  if (every != 0 && index % (every + 1) == 0) a->flags |= ARTICLE_DELETED;
  Store.dirty = true;
}

void VisitGroup(int32_t g, int pattern) {
  SelectGroup(g);
  if (OpenGroup() != 0 || Store.area < 0 || g >= Store.groupCount) return;
  SelectGroup(g);
  GroupEntry* group = Store.currentGroup;
  if (OpenGroupText() == 0) {
    for (int32_t i = 0; i < group->count; i++) {
      int32_t index = group->first + i;
      if (index < 0 || index >= Store.articleCount) abort();  // the load promised first .. first + count - 1
      ReadArticle(&Store.articles[index]);
      MarkArticle(&Store.articles[index], i, pattern);
    }
  }
  CloseGroupText();
}

struct StoreRun {
  int pattern;
};

// The folder list as filing reads it, outside the folder area.
void ReadFolderList() {
  FolderList list;
  LoadFolderList(&list);
  for (int32_t i = 0; i < list.count; i++)
    if (!list.entries[i].name || !list.entries[i].file) abort();
  FreeFolderList(&list);
}

void Browse(void* context) {
  int pattern = static_cast<StoreRun*>(context)->pattern;
  if (Store.area == AreaFolders) ReadFolderList();
  if (LoadArea(false) != 0) return;
  for (int32_t g = 0; Store.area >= 0 && g < Store.groupCount; g++) VisitGroup(g, pattern);
  SaveStore();
}

void CheckNoTemporaries() {
  for (const std::string& name : fuzz::ListHostDir(""))
    if (name.rfind("tvk_", 0) == 0) {
      fprintf(stderr, "temporary file %s left after the save\n", name.c_str());
      abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Prepare();
  bool folders = (data[0] & 1) != 0;
  PutArea(folders, fuzz::SplitInput(data + 1, size - 1, 5));
  KeyScriptRestart();
  Settings.spool = g_spool;
  Settings.folder = g_folder;
  Settings.delreadnews = (data[0] & 2) != 0;
  Store.rememberedGroup[0] = '\0';
  ResetStore();
  Store.area = folders ? AreaFolders : AreaNews;
  StoreRun run{data[0]};
  fuzz::RunCatchingExit(Browse, &run);
  CloseStore(false);
  CheckNoTemporaries();
  return 0;
}
