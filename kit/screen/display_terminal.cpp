// The terminal back end (ncursesw): the screen's text cells (cells.h) in the
// top-left 80 columns of the terminal, 25 rows or every row of a taller one
// (taken at the first start), and the terminal's keys translated to PC
// scan codes and characters (US layout). Ink backgrounds show in reverse
// video, greyed lines dim, hot letters underlined, frames in the terminal's
// line characters; the cursor stands on the focused item for screen readers.
// ncurses sends only what changed since the last update.
//
// The palmtop's own keys: F11 zoom (0xD0), F12 menu (0xC8), Shift-F12 the
// second menu key (0xFE), Ctrl-F12 leave at once (0xFF); Ctrl-C, SIGTERM and
// SIGHUP (the terminal went away) send 0xFF too, for every read from then on.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cwchar>

#include "kit/screen/cells.h"
#include "kit/screen/display.h"
#include "kit/screen/keys.h"
#include "kit/screen/keyscript.h"

namespace {

SCREEN* g_screen = nullptr;
bool g_open = false;
volatile sig_atomic_t g_leaveSignal = 0;
bool g_leaving = false;
int g_terminalHeight = SCREEN_HEIGHT;  // pixel rows of the screen, fixed at the first start
const int CELL_ROWS_MIN = SCREEN_HEIGHT / 8;

const int kEscDelayMs = 50;  // Esc alone, or the start of Alt+key and of key sequences

void OnLeaveSignal(int) { g_leaveSignal = 1; }

// Installed before ncurses starts, so that it keeps ours rather than its own
// (it only takes over signals left at their default).
void CatchLeaveSignals() {
  struct sigaction sa = {};
  sa.sa_handler = OnLeaveSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &sa, nullptr);
}

// ---- Drawing --------------------------------------------------------------------

const cchar_t* LineChar(unsigned char lines) {
  switch (lines & (LINE_N | LINE_S | LINE_E | LINE_W)) {
    case LINE_E | LINE_W:
    case LINE_E:
    case LINE_W: return WACS_HLINE;
    case LINE_N | LINE_S:
    case LINE_N:
    case LINE_S: return WACS_VLINE;
    case LINE_S | LINE_E: return WACS_ULCORNER;
    case LINE_S | LINE_W: return WACS_URCORNER;
    case LINE_N | LINE_E: return WACS_LLCORNER;
    case LINE_N | LINE_W: return WACS_LRCORNER;
    case LINE_N | LINE_S | LINE_E: return WACS_LTEE;
    case LINE_N | LINE_S | LINE_W: return WACS_RTEE;
    case LINE_S | LINE_E | LINE_W: return WACS_TTEE;
    case LINE_N | LINE_E | LINE_W: return WACS_BTEE;
    case LINE_N | LINE_S | LINE_E | LINE_W: return WACS_PLUS;
    default: return nullptr;
  }
}

attr_t CellAttributes(const Cell& c) {
  attr_t a = A_NORMAL;
  if (c.attr & CELL_INK) a |= A_REVERSE;
  if (c.attr & CELL_DIM) a |= A_DIM;
  if (c.attr & CELL_UNDER) a |= A_UNDERLINE;
  return a;
}

void PutCell(int row, int col, const Cell& c) {
  attr_t a = CellAttributes(c);
  cchar_t out;
  const cchar_t* line = c.ch ? nullptr : LineChar(c.lines);
  wchar_t wch[CCHARW_MAX] = {};
  if (line) {
    attr_t lineAttr;
    short pair;
    getcchar(line, wch, &lineAttr, &pair, nullptr);
    setcchar(&out, wch, a | lineAttr, pair, nullptr);
  } else {
    unsigned char ch = c.ch;
    if (!ch && (c.lines & LINE_OPEN)) ch = '[';
    if (!ch && (c.lines & LINE_CLOSE)) ch = ']';
    // Latin-1 is the first 256 code points; control characters show as '?'.
    wch[0] = ch == 0 ? L' ' : (ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) ? L'?' : wchar_t(ch);
    setcchar(&out, wch, a, 0, nullptr);
  }
  mvadd_wch(row, col, &out);
}

void DrawTooSmall() {
  erase();
  mvprintw(0, 0, "Tolvek needs a terminal of at least %d x %d;", CELL_COLS, CellRows());
  mvprintw(1, 0, "this one is %d x %d. Make it larger.", COLS, LINES);
  move(0, 0);
}

void DrawCells() {
  for (int r = 0; r < CellRows(); r++)
    for (int c = 0; c < CELL_COLS; c++) PutCell(r, c, g_cells[r][c]);
  int col = 0, row = 0;
  if (!CellsFocus(&col, &row)) col = row = 0;
  move(row, col);
}

}  // namespace

void TerminalShow(bool force) {
  if (!g_open || (!force && !g_cellsDirty)) return;
  if (LINES < CellRows() || COLS < CELL_COLS)
    DrawTooSmall();
  else
    DrawCells();
  refresh();
  g_cellsDirty = false;
}

// ---- Keys -------------------------------------------------------------------------

namespace {

struct CursesKey {
  int code;
  unsigned key;
};
// Function keys past F12 are the shifted, controlled and Alt ones (xterm's
// numbering, which terminfo follows for every common terminal type).
const CursesKey kCursesKeys[] = {
    {KEY_UP, KeyCode(SCAN_UP, 0)},          {KEY_DOWN, KeyCode(SCAN_DOWN, 0)},
    {KEY_LEFT, KeyCode(SCAN_LEFT, 0)},      {KEY_RIGHT, KeyCode(SCAN_RIGHT, 0)},
    {KEY_HOME, KeyCode(SCAN_HOME, 0)},      {KEY_END, KeyCode(SCAN_END, 0)},
    {KEY_FIND, KeyCode(SCAN_HOME, 0)},      {KEY_SELECT, KeyCode(SCAN_END, 0)},
    {KEY_A1, KeyCode(SCAN_HOME, 0)},        {KEY_C1, KeyCode(SCAN_END, 0)},
    {KEY_A3, KeyCode(SCAN_PGUP, 0)},        {KEY_C3, KeyCode(SCAN_PGDN, 0)},
    {KEY_PPAGE, KeyCode(SCAN_PGUP, 0)},     {KEY_NPAGE, KeyCode(SCAN_PGDN, 0)},
    {KEY_IC, KeyCode(SCAN_INS, 0)},         {KEY_DC, KeyCode(SCAN_DEL, 0)},
    {KEY_BTAB, KeyCode(SCAN_TAB, 0)},       {KEY_BACKSPACE, KeyCode(SCAN_BACKSPACE, 0x08)},
    {KEY_ENTER, KeyCode(SCAN_ENTER, 0x0D)}, {KEY_F(11), KeyCode(SCAN_ZOOM, 0)},
    {KEY_F(12), KeyCode(SCAN_MENU, 0)},     {KEY_F(24), KeyCode(SCAN_MENU2, 0)},
    {KEY_F(36), KeyCode(SCAN_SPECIAL, 0)},
};

unsigned TerminalFunctionKey(int code) {
  int n = code - KEY_F(1);  // 0..59: F1..F12 plain, shifted, with Ctrl, Ctrl-Shift, Alt
  int group = n / 12, index = n % 12;
  if (index >= 10 || group == 3) return 0;
  return FunctionKeyCode(index, group == 1, group == 2, group == 4);
}

}  // namespace

unsigned TerminalTranslateKey(int code, bool isKeyCode, bool alt) {
  if (isKeyCode) {
    for (const CursesKey& k : kCursesKeys)
      if (k.code == code) return k.key;
    if (code >= KEY_F(1) && code <= KEY_F(60)) return TerminalFunctionKey(code);
    return 0;
  }
  if (code < 0 || code > 0xFF) return 0;  // beyond Latin-1: nothing to deliver
  unsigned char c = static_cast<unsigned char>(code);
  if (c == '\r' || c == '\n') return KeyCode(SCAN_ENTER, 0x0D);
  if (c == '\t') return KeyCode(SCAN_TAB, 0x09);
  if (c == 0x7F || c == 0x08) return KeyCode(SCAN_BACKSPACE, 0x08);
  if (c == 0x1B) return KeyCode(SCAN_ESC, 0x1B);
  if (c >= 1 && c <= 26) return KeyCode(UsScanCode(static_cast<unsigned char>('a' + c - 1)), c);
  unsigned char lower = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (alt) return UsScanCode(lower) ? KeyCode(UsScanCode(lower), 0) : 0;
  return KeyCode(UsScanCode(c), c);
}

namespace {

// Esc starts Alt+key when another key follows it at once.
unsigned AfterEsc() {
  wint_t next;
  timeout(kEscDelayMs);
  int rc = get_wch(&next);
  timeout(-1);
  if (rc == OK && next != 0x1B) {
    unsigned key = TerminalTranslateKey(int(next), false, true);
    if (key) return key;
  }
  if (rc != ERR) unget_wch(next);  // not an Alt key: it comes next
  return KeyCode(SCAN_ESC, 0x1B);
}

}  // namespace

unsigned TerminalWaitKey() {
  int failures = 0;
  for (;;) {
    if (g_leaveSignal) g_leaving = true;
    if (g_leaving) return KeyCode(SCAN_SPECIAL, 0);
    TerminalShow(false);
    wint_t ch;
    timeout(250);  // wakes up to see a signal that did not interrupt the read
    errno = 0;
    auto asked = std::chrono::steady_clock::now();
    int rc = get_wch(&ch);
    timeout(-1);
    if (rc == ERR) {
      // Reads that fail at once, again and again, or with an I/O error: the
      // terminal is gone (a hangup also sends SIGHUP).
      bool atOnce = std::chrono::steady_clock::now() - asked < std::chrono::milliseconds(100);
      failures = atOnce ? failures + 1 : 0;
      if (errno == EIO || errno == EBADF || errno == ENXIO || failures >= 20) g_leaving = true;
      continue;
    }
    failures = 0;
    if (rc == KEY_CODE_YES && ch == KEY_RESIZE) {
      clear();
      TerminalShow(true);
      continue;
    }
    if (rc == OK && ch == 0x1B) return AfterEsc();
    unsigned key = TerminalTranslateKey(int(ch), rc == KEY_CODE_YES, false);
    if (key) return key;
  }
}

int TerminalOpen(std::string* error) {
  if (!g_screen) {
    setlocale(LC_CTYPE, "");  // the terminal's charset, for the Latin-1 texts
    CatchLeaveSignals();
    set_escdelay(kEscDelayMs);
    g_screen = newterm(nullptr, stdout, stdin);
    if (!g_screen) {
      *error = "this terminal type is unknown (TERM)";
      return -1;
    }
    set_term(g_screen);
    // The screen takes every row of a taller terminal, for the whole run.
    int rows = LINES < CELL_ROWS_MIN ? CELL_ROWS_MIN : LINES > CELL_MAX_ROWS ? CELL_MAX_ROWS : LINES;
    g_terminalHeight = rows * 8;
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    intrflush(stdscr, FALSE);
  } else {
    reset_prog_mode();
  }
  g_open = true;
  g_screenHeight = g_terminalHeight;
  clear();
  TerminalShow(true);
  return 0;
}

void TerminalClose() {
  if (!g_open) return;
  g_open = false;
  endwin();  // the terminal as it was, for the editor or the shell
  fflush(stdout);
}
