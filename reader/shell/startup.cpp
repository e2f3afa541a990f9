// The reader's start-up, its settings, the font sizes (zoom), the out-of-memory
// handler and the single exit path. Owns Settings and ProgramTitle, the lock
// held by this run and the reserve block.
#include "reader/shell/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/config.h"
#include "kit/dos.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/prompt.h"
#include "reader/shell/mainmenu.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"

ReaderSettings Settings;
char ProgramTitle[PROGRAM_TITLE_SIZE] = "Tolvek - Version ";
const char ConfigPath[] = "c:\\_dat\\tvk.cfg";

namespace {

const char SECTION[] = "TVK";
const unsigned char GREY_PATTERN[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
const int BUILT_IN_FONTS[3] = {FONT_SMALL, FONT_MEDIUM, FONT_LARGE};
// Longest name joined to a directory: "\" + 8.3 name ("\incoming.act", "\outgoing.m01").
const int LONGEST_FILE_PART = 13;

void* ReserveBlock = nullptr;
bool GraphicsShown = false;  // graphics mode came up in a window at least once

char* CopySetting(const char* key, const char* def) {
  const char* value = ConfigString(SECTION, key, def);
  return value ? MemStrDup(value) : nullptr;
}

// Optional texts where an empty value means "not set".
char* CopyOptional(const char* key) {
  const char* value = ConfigString(SECTION, key, nullptr);
  return value && value[0] ? MemStrDup(value) : nullptr;
}

char* CopyEditor() {
  const char* value = ConfigString(SECTION, "editor", nullptr);
  if (!value) value = ConfigString(SECTION, "editor.exe", nullptr);
  return value && value[0] ? MemStrDup(value) : nullptr;
}

void ReadTextSettings() {
  Settings.user = CopySetting("user", nullptr);
  Settings.host = CopySetting("host", nullptr);
  Settings.folder = CopySetting("folder", nullptr);
  Settings.spool = CopySetting("spool", nullptr);
  Settings.newsuser = CopySetting("newsuser", Settings.user);
  Settings.name = CopySetting("name", "Me");
  Settings.newsname = CopySetting("newsname", Settings.name);
  Settings.prefix = CopySetting("prefix", "> ");
  Settings.editor = CopyEditor();
  Settings.fontdir = CopyOptional("fontdir");
  Settings.smallfont = CopyOptional("smallfont");
  Settings.mediumfont = CopyOptional("mediumfont");
  Settings.largefont = CopyOptional("largefont");
  Settings.timezone = CopySetting("timezone", "GMT");
}

int Number(const char* key, int def) { return ConfigNumber(SECTION, key, def); }

void ReadNumberSettings() {
  Settings.width = Number("width", 639);
  Settings.height = Number("height", 199);
  Settings.leftgap = Number("leftgap", 0);
  Settings.rightgap = Number("rightgap", 0);
  Settings.topgap = Number("topgap", 11);
  Settings.bottomgap = Number("bottomgap", 11);
  Settings.linegap = Number("linegap", 2);
  int zoom = Number("zoom", 0);
  Settings.zoom = zoom >= 0 && zoom <= 2 ? zoom : 0;
  Settings.header = Number("header", 0);
  // A size in bytes: the 16 bits are unsigned, so 40000 stays 40000.
  Settings.reserve = static_cast<unsigned short>(Number("reserve", 10000));
  Settings.grey = Number("grey", 1) ? 0x40 : 0;
  Settings.thread = Number("thread", 1);
  Settings.move = Number("move", 1);
  Settings.resume = Number("resume", 1);
  Settings.delreadnews = Number("delreadnews", 1);
}

bool RequiredKeysPresent() {
  const char* keys[] = {"user", "host", "folder", "spool"};
  for (const char* key : keys)
    if (!ConfigString(SECTION, key, nullptr)) return false;
  return true;
}

// Every path of the set is a directory, "\" and a DOS 8.3 name; refuse
// directories too long for the reader's path buffers.
int CheckDirectoryLengths(const char* path) {
  const char* dirs[][2] = {{"spool", Settings.spool}, {"folder", Settings.folder}};
  for (const auto& dir : dirs) {
    if (strlen(dir[1]) + LONGEST_FILE_PART < PATH_SIZE) continue;
    PromptBox(path, "|The %s directory is too long:|%.60s|It may have at most %d characters.|",
              nullptr, "  OK  ", dir[0], dir[1], PATH_SIZE - 1 - LONGEST_FILE_PART);
    return -1;
  }
  return 0;
}

void TakeLock() {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_LOCK);
  if (path[0] && DosCreateNew(path) == 0) {
    Settings.holdsLock = true;
    return;
  }
  ShowPromptKeys("Cancel", "OK");
  int r = PromptBox("Tvk Locked!", "TVK Data files are being used|by another active program.|Continue TVK?",
                    nullptr, "  OK  | Cancel ");
  DrawStandingKeys();
  Settings.holdsLock = r == 0 || r == -1;
}

void ReleaseLock() {
  if (!Settings.holdsLock) return;
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_LOCK);
  if (path[0]) DosRemove(path);
  Settings.holdsLock = false;
}

char** FontNameOfLevel(int level) {
  if (level == 1) return &Settings.mediumfont;
  if (level == 2) return &Settings.largefont;
  return &Settings.smallfont;
}

// Loads the configured font of a level; on failure says so once, forgets the
// name so the level keeps its built-in font, and gives the built-in id.
int OpenLevelFont(int level) {
  char** name = FontNameOfLevel(level);
  if (!*name) return BUILT_IN_FONTS[level];
  char path[256];
  int n = Settings.fontdir ? snprintf(path, sizeof path, "%s\\%s", Settings.fontdir, *name)
                           : snprintf(path, sizeof path, "%s", *name);
  int font = n > 0 && n < static_cast<int>(sizeof path) ? FontOpen(path, 0) : 0;
  if (font != 0) return font;
  PromptBox(path, "|Cannot load specified font. An|internal font will be used.|", nullptr, "  OK  ");
  MemFree(*name);
  *name = nullptr;
  return BUILT_IN_FONTS[level];
}

bool HeadlessDisplay() {
  const char* display = getenv("TVK_DISPLAY");
  return display && strcmp(display, "headless") == 0;
}

// The fixed message, then the kit's reason in words (how to get a display).
[[noreturn]] void GraphicsFailed() {
  static char message[512];
  snprintf(message, sizeof message, "HPx00LX? CGAGRAPH.COM?\r\n%s", DisplayUnavailableMessage());
  ReaderExit(message, 1);
}

void ObtainReserve() {
  if (Settings.reserve <= 0) return;
  ReserveBlock = MemAlloc(static_cast<size_t>(Settings.reserve));  // default handler still in force
  if (ReserveBlock) SetMemFailHandler(OutOfMemorySave);
}

}  // namespace

void FreeReaderSettings() {
  char** texts[] = {&Settings.user,     &Settings.host,      &Settings.folder,     &Settings.spool,
                    &Settings.newsuser, &Settings.name,      &Settings.newsname,   &Settings.prefix,
                    &Settings.editor,   &Settings.fontdir,   &Settings.smallfont,  &Settings.mediumfont,
                    &Settings.largefont, &Settings.timezone};
  for (char** text : texts) {
    MemFree(*text);
    *text = nullptr;
  }
}

int ReadReaderSettings(const char* path) {
  ConfigLoad(path);  // a missing file makes every lookup give its default
  if (!RequiredKeysPresent()) {
    PromptBox(path, "%s must contain|settings for user, host, folder and spool|under the section [%s]|",
              nullptr, "  OK  ", path, SECTION);
    ConfigRelease();
    return -1;
  }
  FreeReaderSettings();
  ReadTextSettings();
  ReadNumberSettings();
  ConfigRelease();
  return CheckDirectoryLengths(path);
}

void SetZoom(int level) {
  if (Settings.font != 0) FontClose(Settings.font);
  Settings.level = level >= 0 && level <= 2 ? level : (Settings.level + 1) % 3;
  Settings.font = OpenLevelFont(Settings.level);
  SelectFont(Settings.font);
  Settings.pitch = FontHeight(Settings.font) + Settings.linegap;
}

void RestoreGraphics() {
  if (GraphicsStart() != 0) GraphicsFailed();
  GraphicsShown = !HeadlessDisplay();
  // Graphics mode starts with the kit's defaults; put back the run's font and pattern.
  if (Settings.font != 0) SelectFont(Settings.font);
  SetLineStyle(0xFFFF);
  SetDrawMode(MODE_REPLACE);
  SetFillPattern(GREY_PATTERN);
  SetKeyLabels(nullptr);
  DrawTitle(ProgramTitle, nullptr, false);
  DrawStandingKeys();
}

int ReaderStartUp() {
  RestoreGraphics();
  if (ReadReaderSettings(ConfigPath) != 0) return 1;
  DosMkdir(Settings.folder);  // usually exists already; failures are ignored
  DosMkdir(Settings.spool);
  TakeLock();
  if (!Settings.holdsLock) return -1;
  SetZoom(Settings.zoom);
  SetLineStyle(0xFFFF);
  SetDrawMode(MODE_REPLACE);
  SetFillPattern(GREY_PATTERN);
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

void ReaderExit(const char* message, int code) {
  GraphicsEnd();
  if (code != 0 && message) {
    printf("\r\nFATAL:\r\n%s\r\n", message);
    fflush(stdout);
    if (GraphicsShown) sleep(2);  // let the text be read after the window closes
  }
  if (code >= 0) ReleaseLock();
  FreeReaderSettings();
  KitExit(code);
}
