// The compose fields, header values from a source article and aliases.
#include "reader/writing/fields.h"

#include <cstring>

#include "kit/chars.h"
#include "kit/config.h"
#include "kit/mem.h"
#include "reader/writing/headertext.h"

namespace {

bool StartsWithNoCase(const char* line, const char* name) {
  for (; *name; line++, name++) {
    if (*line == '\0') return false;
    unsigned char a = static_cast<unsigned char>(*line), b = static_cast<unsigned char>(*name);
    if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
    if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Length of the line end at p (CR LF or LF), 0 when p is not at one.
size_t LineEndAt(const char* p) {
  if (p[0] == '\r' && p[1] == '\n') return 2;
  return p[0] == '\n' ? 1 : 0;
}

// Start of the line after the one at p, or nullptr at the end of the text.
const char* AfterLine(const char* p) {
  const char* lf = strchr(p, '\n');
  return lf ? lf + 1 : nullptr;
}

// The header line of text that starts with name, or nullptr. The header ends
// at the first empty line.
const char* FindHeaderLine(const char* text, const char* name) {
  for (const char* line = text; line && *line && *line != '\r' && *line != '\n'; line = AfterLine(line)) {
    if (StartsWithNoCase(line, name)) return line;
  }
  return nullptr;
}

enum { VALUE_SIZE = TO_MAXIMUM + 1 };  // the longest field and its NUL

// Copies the value from p into value (at most maximum characters and the
// NUL): folded lines joined, ended by any other CR or LF.
void HeaderValue(const char* p, char* value, size_t maximum) {
  size_t n = 0;
  while (*p && n < maximum) {
    size_t end = LineEndAt(p);
    if (end > 0 && IsSpaceOrTab(p[end])) {
      for (p += end; IsSpaceOrTab(*p);) p++;  // a folded line goes on
      continue;
    }
    if (*p == '\r' || *p == '\n') break;
    value[n++] = *p++;
  }
  value[n] = '\0';
}

// Appends the element text[0 .. length) without its surrounding blanks to
// out (holding *n characters, at most TO_MAXIMUM), or its alias value, whose
// display name is quoted when a comma in it would split it.
void AppendElement(const char* text, size_t length, char* out, size_t* n) {
  while (length > 0 && IsSpaceOrTab(*text)) text++, length--;
  while (length > 0 && IsSpaceOrTab(text[length - 1])) length--;
  char element[VALUE_SIZE];
  memcpy(element, text, length);
  element[length] = '\0';
  const char* value = ConfigString("ALIAS", element, element);
  char quoted[VALUE_SIZE + 8];
  if (value != element && QuoteAliasValue(value, quoted, sizeof quoted) > 0) value = quoted;
  for (; *value && *n < TO_MAXIMUM; value++) out[(*n)++] = *value;
  out[*n] = '\0';
}

}  // namespace

void FreeComposeFields(ComposeFields* fields) {
  MemFree(fields->to);
  MemFree(fields->cc);
  MemFree(fields->subject);
  MemFree(fields->attach);
  *fields = ComposeFields{};
}

void SetField(char** field, const char* text, size_t maximum) {
  char* clean = static_cast<char*>(MemAlloc(maximum + 1));
  size_t n = 0;
  for (const char* p = text; p && *p && n < maximum; p++) {
    if (*p != '\r' && *p != '\n') clean[n++] = *p;
  }
  clean[n] = '\0';
  MemFree(*field);
  *field = n > 0 ? MemStrDup(clean) : nullptr;
  MemFree(clean);
}

int GetHeader(const char* text, const char* name, char** field, size_t maximum) {
  if (!text) return 0;
  const char* line = FindHeaderLine(text, name);
  if (!line) return 0;
  char* value = static_cast<char*>(MemAlloc(maximum + 1));
  HeaderValue(line + strlen(name), value, maximum);
  SetField(field, value, maximum);
  MemFree(value);
  return 1;
}

void ExpandAliases(char** field, const char* configPath) {
  if (!*field) return;
  ConfigLoad(configPath);
  char result[VALUE_SIZE];
  size_t n = 0;
  result[0] = '\0';
  for (const char* element = *field;;) {
    size_t length = AddressElementLength(element);
    const char* comma = element[length] == ',' ? element + length : nullptr;
    AppendElement(element, length, result, &n);
    if (!comma || n >= TO_MAXIMUM) break;
    result[n++] = ',';
    result[n] = '\0';
    element = comma + 1;
  }
  ConfigRelease();
  SetField(field, result, TO_MAXIMUM);
}
