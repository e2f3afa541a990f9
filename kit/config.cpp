// The configuration reader: loads one INI-style file into memory (sections,
// key=value entries) and answers text and number lookups.
//
// Lines are split at LF (a CR before it is dropped); a line keeps at most its
// first 255 characters, the rest of an over-long line is ignored. Any bytes
// are accepted, a missing final newline too. A NUL byte ends the text of its
// line. Entries before the first [section] line are filed under the file's
// own path. Lines without '=' are not stored: they can never match.
#include "kit/config.h"

#include <cstdint>
#include <cstring>

#include "kit/chars.h"
#include "kit/dos.h"
#include "kit/mem.h"

namespace {

const size_t kMaxLine = 255;

// Offsets into the text arena (the arena may move while it grows).
struct ConfigEntry {
  size_t section;
  size_t key;
  size_t value;
};

struct ConfigData {
  char* text;  // NUL-terminated strings, one after the other
  size_t textUsed;
  size_t textCap;
  ConfigEntry* entries;
  size_t entryCount;
  size_t entryCap;
  size_t section;  // offset of the current section's name while loading
  bool failed;     // an allocation failed while loading
};

ConfigData g_config;

// Trims blanks at both ends of text[0, *length): returns the new start.
const char* Trim(const char* text, size_t* length) {
  while (*length > 0 && IsWhiteSpace(*text)) {
    text++;
    (*length)--;
  }
  while (*length > 0 && IsWhiteSpace(text[*length - 1])) (*length)--;
  return text;
}

// Stores length bytes of text as a string in the arena; its offset, or SIZE_MAX.
size_t StoreText(const char* text, size_t length) {
  if (g_config.textUsed + length + 1 > g_config.textCap) {
    size_t cap = g_config.textCap ? g_config.textCap : 1024;
    while (g_config.textUsed + length + 1 > cap) cap *= 2;
    char* grown = static_cast<char*>(MemRealloc(g_config.text, cap));
    if (!grown) return SIZE_MAX;
    g_config.text = grown;
    g_config.textCap = cap;
  }
  size_t at = g_config.textUsed;
  memcpy(g_config.text + at, text, length);
  g_config.text[at + length] = '\0';
  g_config.textUsed += length + 1;
  return at;
}

bool AddEntry(size_t key, size_t value) {
  if (g_config.entryCount == g_config.entryCap) {
    size_t cap = g_config.entryCap ? g_config.entryCap * 2 : 32;
    void* grown = MemRealloc(g_config.entries, cap * sizeof(ConfigEntry));
    if (!grown) return false;
    g_config.entries = static_cast<ConfigEntry*>(grown);
    g_config.entryCap = cap;
  }
  g_config.entries[g_config.entryCount++] = ConfigEntry{g_config.section, key, value};
  return true;
}

// Removes the enclosing single quotes of a value of at least two characters.
const char* Unquote(const char* value, size_t* length) {
  if (*length >= 2 && value[0] == '\'' && value[*length - 1] == '\'') {
    *length -= 2;
    return value + 1;
  }
  return value;
}

// Takes one line (without its line end) into the configuration.
void ParseLine(const char* line, size_t length) {
  size_t nul = strnlen(line, length);
  length = nul;
  line = Trim(line, &length);
  if (length >= 2 && line[0] == '[' && line[length - 1] == ']') {
    size_t at = StoreText(line + 1, length - 2);
    if (at == SIZE_MAX)
      g_config.failed = true;
    else
      g_config.section = at;
    return;
  }
  const char* equals = static_cast<const char*>(memchr(line, '=', length));
  if (!equals) return;
  size_t keyLength = static_cast<size_t>(equals - line);
  const char* key = Trim(line, &keyLength);
  size_t valueLength = length - static_cast<size_t>(equals + 1 - line);
  const char* value = Trim(equals + 1, &valueLength);
  value = Unquote(value, &valueLength);
  size_t keyAt = StoreText(key, keyLength);
  size_t valueAt = keyAt == SIZE_MAX ? SIZE_MAX : StoreText(value, valueLength);
  if (valueAt == SIZE_MAX || !AddEntry(keyAt, valueAt)) g_config.failed = true;
}

// Splits the stream into lines of at most kMaxLine characters. 0, or -1 on a read error.
int ParseStream(DosFile* f) {
  char chunk[8192];
  char line[kMaxLine + 2];  // room for a CR kept until the LF decides
  size_t lineLength = 0;
  size_t n;
  while ((n = DosRead(chunk, sizeof chunk, f)) > 0) {
    for (size_t i = 0; i < n; i++) {
      char c = chunk[i];
      if (c == '\n') {
        if (lineLength > 0 && line[lineLength - 1] == '\r') lineLength--;
        ParseLine(line, lineLength > kMaxLine ? kMaxLine : lineLength);
        lineLength = 0;
      } else if (lineLength < sizeof line) {
        line[lineLength++] = c;
      }
    }
  }
  if (DosError(f)) return -1;
  if (lineLength > 0) ParseLine(line, lineLength > kMaxLine ? kMaxLine : lineLength);
  return 0;
}

const char* FindValue(const char* section, const char* key) {
  if (!section || !key || !g_config.text) return nullptr;
  for (size_t i = 0; i < g_config.entryCount; i++) {
    const ConfigEntry& e = g_config.entries[i];
    if (strcmp(g_config.text + e.section, section) == 0 && strcmp(g_config.text + e.key, key) == 0) {
      return g_config.text + e.value;
    }
  }
  return nullptr;
}

}  // namespace

void ConfigRelease() {
  MemFree(g_config.text);
  MemFree(g_config.entries);
  g_config = ConfigData{};
}

int ConfigLoad(const char* path) {
  ConfigRelease();
  if (!path) return -1;
  DosFile* f = DosOpen(path, "rb");
  if (!f) return -1;
  g_config.section = StoreText(path, strlen(path));
  if (g_config.section == SIZE_MAX) g_config.failed = true;
  int result = g_config.failed ? -1 : ParseStream(f);
  DosClose(f);
  if (result != 0 || g_config.failed) {
    ConfigRelease();
    return -1;
  }
  return 0;
}

const char* ConfigString(const char* section, const char* key, const char* def) {
  const char* value = FindValue(section, key);
  return value ? value : def;
}

int ConfigNumber(const char* section, const char* key, int def) {
  const char* value = FindValue(section, key);
  int number;
  if (!value || ConfigConvertNumber(value, &number) != 0) return def;
  return number;
}

namespace {

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

// Converts like strtol with base 0 and a 32-bit long: leading blanks, an
// optional sign, 0x/0X hexadecimal, a leading 0 octal, else decimal; an
// out-of-range value is clamped. Returns where the conversion stopped (the
// start of text when there are no digits).
const char* ConvertLong(const char* text, int32_t* out) {
  const char* p = text;
  while (IsWhiteSpace(*p)) p++;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') p++;
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    base = 16;
    p += 2;
  } else if (p[0] == '0') {
    base = 8;
  }
  const char* digits = p;
  int64_t magnitude = 0;
  const int64_t limit = negative ? INT64_C(2147483648) : INT64_C(2147483647);
  while (DigitValue(*p) < base) {
    magnitude = magnitude * base + DigitValue(*p++);
    if (magnitude > limit) magnitude = limit + 1;  // keep scanning, clamp below
  }
  if (p == digits) {
    *out = 0;
    return text;
  }
  if (magnitude > limit) magnitude = limit;
  *out = static_cast<int32_t>(negative ? -magnitude : magnitude);
  return p;
}

}  // namespace

int ConfigConvertNumber(const char* text, int* out) {
  if (!text) return -1;
  int32_t value;
  const char* stop = ConvertLong(text, &value);
  if (*stop != '\0' && *stop != ' ' && *stop != '\t' && *stop != ';') return -1;
  if (out) *out = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
  return 0;
}
