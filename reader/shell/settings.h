// The reader's settings: the configuration values read once at start-up,
// the program title, and the current font size (zoom level) with its line
// pitch. Every screen reads them; this module alone writes them.
#pragma once

// The reader's configuration, read once at start-up (section "TVK" of
// c:\_dat\tvk.cfg), with the derived line pitch and the current zoom level.
struct ReaderSettings {
  char* user;
  char* host;
  char* folder;
  char* spool;
  char* newsuser;
  char* name;
  char* newsname;
  char* prefix;
  char* editor;  // nullptr when neither editor nor editor.exe is set
  char* fontdir;
  char* smallfont;  // nullptr when not set (or after it failed to load)
  char* mediumfont;
  char* largefont;
  char* timezone;  // nullptr when not set
  int width;
  int height;
  int leftgap;
  int rightgap;
  int topgap;
  int bottomgap;
  int linegap;
  int zoom;    // the zoom setting, 0..2
  int header;  // viewer's header display, toggled by the viewer
  int reserve;
  int grey;  // 0 or 0x40
  int thread;
  int move;
  int resume;
  int delreadnews;

  // the current font size
  int font;   // current font id
  int level;  // current zoom level 0..2
  int pitch;  // FontHeight(font) + linegap
};

extern ReaderSettings Settings;
extern const char ConfigPath[];  // "c:\_dat\tvk.cfg", also read for the aliases
enum { PROGRAM_TITLE_SIZE = 48 };
extern char ProgramTitle[PROGRAM_TITLE_SIZE];  // "Tolvek - Version 4.3b2"

// Every path of the reader fits this buffer size (at most 79 characters).
enum { PATH_SIZE = 80 };

int ReadReaderSettings(const char* path);
void FreeReaderSettings();  // frees the text settings (ReadReaderSettings and ReaderExit call it)
void SetZoom(int level);
