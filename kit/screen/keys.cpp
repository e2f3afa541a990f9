// The keyboard: ReadKey from the window, or from the key script ($TVK_KEYS)
// when there is none; the key script's parser; the "key" transcript lines.
// The script is test input on the host: it is read with host I/O and kept in
// host memory, outside the program's budget and fault counts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "kit/mem.h"
#include "kit/screen/display.h"
#include "kit/screen/graphics.h"
#include "kit/screen/keys.h"
#include "kit/screen/keyscript.h"
#include "kit/screen/transcript.h"

namespace {

struct NamedKey {
  const char* name;
  unsigned key;
};

const NamedKey kNamedKeys[] = {
    {"F1", KeyCode(SCAN_F1, 0)},           {"F2", KeyCode(SCAN_F2, 0)},
    {"F3", KeyCode(SCAN_F3, 0)},           {"F4", KeyCode(SCAN_F4, 0)},
    {"F5", KeyCode(SCAN_F5, 0)},           {"F6", KeyCode(SCAN_F6, 0)},
    {"F7", KeyCode(SCAN_F7, 0)},           {"F8", KeyCode(SCAN_F8, 0)},
    {"F9", KeyCode(SCAN_F9, 0)},           {"F10", KeyCode(SCAN_F10, 0)},
    {"Esc", KeyCode(SCAN_ESC, 0x1B)},      {"Enter", KeyCode(SCAN_ENTER, 0x0D)},
    {"Tab", KeyCode(SCAN_TAB, 0x09)},      {"BackTab", KeyCode(SCAN_TAB, 0)},
    {"Space", KeyCode(SCAN_SPACE, ' ')},   {"Backspace", KeyCode(SCAN_BACKSPACE, 0x08)},
    {"Del", KeyCode(SCAN_DEL, 0)},         {"Ins", KeyCode(SCAN_INS, 0)},
    {"Up", KeyCode(SCAN_UP, 0)},           {"Down", KeyCode(SCAN_DOWN, 0)},
    {"Left", KeyCode(SCAN_LEFT, 0)},       {"Right", KeyCode(SCAN_RIGHT, 0)},
    {"PgUp", KeyCode(SCAN_PGUP, 0)},       {"PgDn", KeyCode(SCAN_PGDN, 0)},
    {"Home", KeyCode(SCAN_HOME, 0)},       {"End", KeyCode(SCAN_END, 0)},
    {"KP8", KeyCode(SCAN_UP, '8')},        {"KP2", KeyCode(SCAN_DOWN, '2')},
    {"KP4", KeyCode(SCAN_LEFT, '4')},      {"KP6", KeyCode(SCAN_RIGHT, '6')},
    {"Zoom", KeyCode(SCAN_ZOOM, 0)},       {"Menu", KeyCode(SCAN_MENU, 0)},
    {"Special", KeyCode(SCAN_SPECIAL, 0)},
};

// Rows of the US layout: characters unshifted and shifted, from a scan code on.
struct LayoutRow {
  unsigned char scan;
  const char* plain;
  const char* shifted;
};
const LayoutRow kUsRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},  {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"}, {0x2B, "\\", "|"},
    {0x2C, "zxcvbnm,./", "ZXCVBNM<>?"},      {0x39, " ", " "},
};

unsigned CharKey(unsigned char c) {
  if (c == '\t') return KeyCode(SCAN_TAB, c);
  return KeyCode(UsScanCode(c), c);
}

// A two-byte UTF-8 sequence for U+0080..U+00FF becomes its Latin-1 byte.
size_t NextChar(const char* p, size_t left, unsigned char* c) {
  unsigned char b0 = (unsigned char)p[0];
  // Example: C3 A4 gives (3 << 6) | 0x24 = 0xE4. Any other byte is taken alone, so a script
  // already in Latin-1 works too.
  if (left >= 2 && (b0 == 0xC2 || b0 == 0xC3) && ((unsigned char)p[1] & 0xC0) == 0x80) {
    *c = (unsigned char)(((b0 & 0x03) << 6) | ((unsigned char)p[1] & 0x3F));
    return 2;
  }
  *c = b0;
  return 1;
}

bool IsScriptBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Cursor over the script text, which is bounded by length and not by a terminating zero. out and
// error belong to the caller.
struct Parser {
  const char* text;
  size_t length;
  size_t pos;
  int line;
  std::vector<ScriptEntry>* out;
  std::string* error;
};

int Fail(Parser* p, const std::string& what) {
  *p->error = "line " + std::to_string(p->line) + ": " + what;
  return -1;
}

// "text" with \" and \\; any other backslash stays as it is (DOS paths).
int ParseQuoted(Parser* p) {
  p->pos++;
  while (p->pos < p->length && p->text[p->pos] != '"') {
    char ch = p->text[p->pos];
    if (ch == '\n') return Fail(p, "quoted text not closed");
    if (ch == '\\' && p->pos + 1 < p->length && (p->text[p->pos + 1] == '"' || p->text[p->pos + 1] == '\\')) {
      p->out->push_back({CharKey((unsigned char)p->text[p->pos + 1]), ""});
      p->pos += 2;
      continue;
    }
    unsigned char c;
    p->pos += NextChar(p->text + p->pos, p->length - p->pos, &c);
    p->out->push_back({CharKey(c), ""});
  }
  if (p->pos >= p->length) return Fail(p, "quoted text not closed");
  p->pos++;
  if (p->pos < p->length && !IsScriptBlank(p->text[p->pos]) && p->text[p->pos] != '#')
    return Fail(p, "blank expected after quoted text");
  return 0;
}

// Names are tried first, in any letter case; then snapshots, then a single character. "snap:" is
// matched in lower case only and needs a name after it.
int ParseWord(Parser* p, const std::string& word) {
  for (const NamedKey& k : kNamedKeys) {
    if (strcasecmp(word.c_str(), k.name) == 0) {
      p->out->push_back({k.key, ""});
      return 0;
    }
  }
  if (word.compare(0, 5, "snap:") == 0 && word.size() > 5) {
    p->out->push_back({0, word.substr(5)});
    return 0;
  }
  unsigned char c;
  // The word is one character only if NextChar consumes all of it, which also admits a two-byte
  // UTF-8 letter.
  if (NextChar(word.data(), word.size(), &c) == word.size()) {
    p->out->push_back({CharKey(c), ""});
    return 0;
  }
  return Fail(p, "unknown token '" + word + "'");
}

}  // namespace

unsigned char UsScanCode(unsigned char c) {
  // The test of c keeps strchr from matching the terminating zero of a row. Example: '%' is at
  // index 4 of the first shifted string, giving 0x02 + 4 = 0x06.
  for (const LayoutRow& row : kUsRows) {
    const char* at = c ? strchr(row.plain, c) : nullptr;
    if (at) return (unsigned char)(row.scan + (at - row.plain));
    at = c ? strchr(row.shifted, c) : nullptr;
    if (at) return (unsigned char)(row.scan + (at - row.shifted));
  }
  return 0;
}

int ParseKeyScript(const char* text, size_t length, std::vector<ScriptEntry>* out, std::string* error) {
  Parser p{text, length, 0, 1, out, error};
  while (p.pos < length) {
    char c = text[p.pos];
    if (c == '\n') p.line++;
    if (IsScriptBlank(c)) {
      p.pos++;
    } else if (c == '#') {
      while (p.pos < length && text[p.pos] != '\n') p.pos++;
    } else if (c == '"') {
      if (ParseQuoted(&p) != 0) return -1;
    } else {
      size_t start = p.pos;
      while (p.pos < length && !IsScriptBlank(text[p.pos]) && text[p.pos] != '#') p.pos++;
      if (ParseWord(&p, std::string(text + start, p.pos - start)) != 0) return -1;
    }
  }
  return 0;
}

namespace {

bool g_scriptLoaded = false;
std::vector<ScriptEntry> g_script;
size_t g_scriptNext = 0;
int g_exhaustedReads = 0;

void LoadKeyScript() {
  // Set before anything can fail or return, so a missing or empty TVK_KEYS is looked up once and
  // leaves an empty script.
  g_scriptLoaded = true;
  const char* path = getenv("TVK_KEYS");
  if (!path || !*path) return;
  FILE* f = fopen(path, "rb");
  std::string text;
  if (f) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
  }
  std::string error;
  if (!f) error = "cannot read it";
  // Entries parsed before the error are already in g_script, so they are dropped.
  if (f && ParseKeyScript(text.data(), text.size(), &g_script, &error) != 0) g_script.clear();
  if (!error.empty()) {
    std::string message = "key script " + std::string(path) + ": " + error;
    FatalError(message.c_str(), KEY_SCRIPT_STATUS);
  }
}

// A failed write is only reported on stderr; the script goes on.
void TakeSnapshot(const std::string& name) {
  const char* dir = getenv("TVK_SNAPS");
  std::string path = std::string(dir && *dir ? dir : ".") + "/" + name + ".png";
  if (SaveSnapshot(path.c_str()) != 0) fprintf(stderr, "snapshot: cannot write %s\n", path.c_str());
}

unsigned NextScriptKey() {
  if (!g_scriptLoaded) LoadKeyScript();
  while (g_scriptNext < g_script.size()) {
    const ScriptEntry& e = g_script[g_scriptNext++];
    if (e.snap.empty()) return e.key;
    TakeSnapshot(e.snap);
  }
  if (++g_exhaustedReads > KEY_SCRIPT_EXHAUSTED_READS) FatalError("key script exhausted", KEY_EXHAUSTED_STATUS);
  return KeyCode(SCAN_ESC, 0x1B);
}

void WriteKeyEvent(unsigned key) {
  if (!TranscriptActive()) return;
  char scan[8], ch[8];
  snprintf(scan, sizeof scan, "%02x", (key >> 8) & 0xFF);
  snprintf(ch, sizeof ch, "%02x", key & 0xFF);
  TranscriptEvent("key", scan, ch, nullptr);
}

}  // namespace

// The four variables are reset together: a leftover index would skip entries of the new script,
// and a leftover count would shorten its allowance of Esc reads.
void KeyScriptRestart() {
  g_scriptLoaded = false;
  g_script.clear();
  g_scriptNext = 0;
  g_exhaustedReads = 0;
}

unsigned ReadKey() {
  unsigned key = DisplayHasKeyboard() ? DisplayWaitKey() : NextScriptKey();
  WriteKeyEvent(key);
  return key;
}

int BoundCommand(std::span<const KeyBinding> table, int scan, int character, unsigned facts, int none) {
  for (const KeyBinding& row : table) {
    if (row.scan != scan || (row.facts & facts) != row.facts) continue;
    if (row.character == 0 || row.character == character) return row.command;
  }
  return none;
}
