// The reader's settings: reading section "TVK" of the configuration file into
// Settings (with the defaults and the checks on the two directories), freeing
// them, and the font sizes (SetZoom). Owns Settings and ProgramTitle.
#include "reader/shell/settings.h"

#include <cstdio>
#include <cstring>

#include "kit/config.h"
#include "kit/mem.h"
#include "kit/screen/graphics.h"
#include "kit/screen/prompt.h"

ReaderSettings Settings;
char ProgramTitle[PROGRAM_TITLE_SIZE] = "Tolvek - Version ";
const char ConfigPath[] = "c:\\_dat\\tvk.cfg";

namespace {

const char SECTION[] = "TVK";
const int BUILT_IN_FONTS[3] = {FONT_SMALL, FONT_MEDIUM, FONT_LARGE};
// Longest name joined to a directory: "\" + 8.3 name ("\incoming.act", "\outgoing.m01").
const int LONGEST_FILE_PART = 13;

char* DuplicateSetting(const char* key, const char* def) {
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
  Settings.user = DuplicateSetting("user", nullptr);
  Settings.host = DuplicateSetting("host", nullptr);
  Settings.folder = DuplicateSetting("folder", nullptr);
  Settings.spool = DuplicateSetting("spool", nullptr);
  Settings.newsuser = DuplicateSetting("newsuser", Settings.user);
  Settings.name = DuplicateSetting("name", "Me");
  Settings.newsname = DuplicateSetting("newsname", Settings.name);
  Settings.prefix = DuplicateSetting("prefix", "> ");
  Settings.editor = CopyEditor();
  Settings.fontdir = CopyOptional("fontdir");
  Settings.smallfont = CopyOptional("smallfont");
  Settings.mediumfont = CopyOptional("mediumfont");
  Settings.largefont = CopyOptional("largefont");
  Settings.timezone = CopyOptional("timezone");  // unset: the host's offset
}

int Number(const char* key, int def) { return ConfigNumber(SECTION, key, def); }

void ReadNumberSettings() {
  Settings.width = Number("width", 639);
  Settings.height = Number("height", ScreenHeight() - 1);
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

// The key line of the settings' messages: only F10 "OK" while one is open,
// blank after it (they come at start-up, before any screen has labels).
void ShowOkKey(bool open) {
  const char* labels[10] = {};
  labels[9] = open ? "OK" : nullptr;
  DrawKeyLabels(labels);
}

// Every path of the set is a directory, "\" and a DOS 8.3 name; refuse
// directories too long for the reader's path buffers.
int CheckDirectoryLengths(const char* path) {
  const char* dirs[][2] = {{"spool", Settings.spool}, {"folder", Settings.folder}};
  for (const auto& dir : dirs) {
    if (strlen(dir[1]) + LONGEST_FILE_PART < PATH_SIZE) continue;
    ShowOkKey(true);
    PromptBox(path, "|The %s directory is too long:|%.60s|It may have at most %d characters.|", nullptr, "  OK  ",
              dir[0], dir[1], PATH_SIZE - 1 - LONGEST_FILE_PART);
    ShowOkKey(false);
    return -1;
  }
  return 0;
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
  ShowOkKey(true);
  PromptBox(path, "|Cannot load specified font. An|internal font will be used.|", nullptr, "  OK  ");
  ShowOkKey(false);
  MemFree(*name);
  *name = nullptr;
  return BUILT_IN_FONTS[level];
}

}  // namespace

void FreeReaderSettings() {
  char** texts[] = {&Settings.user,      &Settings.host,    &Settings.folder,    &Settings.spool,
                    &Settings.newsuser,  &Settings.name,    &Settings.newsname,  &Settings.prefix,
                    &Settings.editor,    &Settings.fontdir, &Settings.smallfont, &Settings.mediumfont,
                    &Settings.largefont, &Settings.timezone};
  for (char** text : texts) {
    MemFree(*text);
    *text = nullptr;
  }
}

int ReadReaderSettings(const char* path) {
  ConfigLoad(path);  // a missing file makes every lookup give its default
  if (!RequiredKeysPresent()) {
    ShowOkKey(true);
    PromptBox(path, "%s must contain|settings for user, host, folder and spool|under the section [%s]|", nullptr,
              "  OK  ", path, SECTION);
    ShowOkKey(false);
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
