// The top of the reader: start-up (settings, directories, lock, font, reserve
// block, the first run of the news area) and the out-of-memory handler with its
// reserve block.
#include "reader/shell/startup.h"

#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/prompt.h"
#include "reader/shell/mainmenu.h"
#include "reader/shell/settings.h"
#include "reader/shell/shutdown.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"

namespace {

void* ReserveBlock = nullptr;

void ObtainReserve() {
  if (Settings.reserve <= 0) return;
  ReserveBlock = MemAlloc(static_cast<size_t>(Settings.reserve));  // default handler still in force
  if (ReserveBlock) SetMemFailHandler(OutOfMemorySave);
}

}  // namespace

int ReaderStartUp() {
  RestoreGraphics();
  if (ReadReaderSettings(ConfigPath) != 0) return 1;
  DosMkdir(Settings.folder);  // usually exists already; failures are ignored
  DosMkdir(Settings.spool);
  if (TakeLock() != 0) return -1;
  SetZoom(Settings.zoom);
  SetRunDrawingState();
  ObtainReserve();
  RunMode(AreaNews, true);
  return 0;
}

int OutOfMemorySave(unsigned long) {
  if (ReserveBlock) {
    MemFree(ReserveBlock);  // the freed memory lets the save run
    ReserveBlock = nullptr;
    ShowPromptKeys("Cancel", "OK");
    int r = PromptBox("Critical Error", "Out of memory!|Save?", nullptr, "  OK  | Cancel ");
    // Save only: the tables are not freed, since the run ends at once and the
    // failed allocation may have left them half filled.
    if (r == 0 || r == -1) SaveStore();
  }
  ReaderExit("Out of memory", 1);
}
