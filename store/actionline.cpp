// One line of the action file: comment cut, parts split and stripped, the
// command letters and the key letter read (see actionline.h).
#include "store/actionline.h"

#include <cstring>

#include "kit/chars.h"
#include "store/lines.h"

namespace {

const char kUnrecognisedCommand[] = "Unrecognised command";
const char kMissingText[] = "Missing text after command";
const char kMissingPriority[] = "Missing 'Move' Priority";
const char kUnrecognisedKey[] = "Unrecognised Key";
const char kMissingKeyText[] = "Missing Key text";

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

// Strips white space at both ends of text in place; returns the new start.
char* Strip(char* text) {
  while (IsWhiteSpace(*text)) text++;
  // For an all-blank text the loop above has already reached the terminator, so length is 0 and an
  // empty string results.
  size_t length = strlen(text);
  while (length > 0 && IsWhiteSpace(text[length - 1])) length--;
  text[length] = '\0';
  return text;
}

// Reads the command letters; returns an error message or nullptr.
const char* ParseCommands(const char* command, ActionLine* rule) {
  for (const char* p = command;; p++) {
    switch (UpperAscii(*p)) {
      case '\0': return nullptr;
      case 'K': rule->actions |= ACTION_KILL; break;
      case 'M':
        rule->actions |= ACTION_MOVE;
        // Letter, two digits and at least one character of group name: "M07" fails here, "M07x"
        // passes. The test also keeps p[1] and p[2] inside the string.
        if (strlen(p) < 4) return kMissingText;
        if (!IsAsciiDigit(p[1]) || !IsAsciiDigit(p[2])) return kMissingPriority;
        rule->actionText = p + 1;
        // The rest of the part is text, not commands, so K must come first: "KM05misc" kills and
        // moves, while "M05miscK" only moves, to "miscK".
        return nullptr;
      case 'W':
        rule->actions |= ACTION_WRITE;
        if (p[1] == '\0') return kMissingText;
        rule->actionText = p + 1;
        return nullptr;
      default: return kUnrecognisedCommand;
    }
  }
}

const char* ParseKey(const char* keyPart, ActionLine* rule) {
  switch (UpperAscii(keyPart[0])) {
    case 'F': rule->key = KEY_FROM; break;
    case 'S': rule->key = KEY_SUBJECT; break;
    case 'T': rule->key = KEY_TO; break;
    default: return kUnrecognisedKey;
  }
  rule->keyText = keyPart + 1;
  return rule->keyText[0] == '\0' ? kMissingKeyText : nullptr;
}

}  // namespace

int ParseActionLine(char* line, ActionLine* rule, const char** error) {
  rule->actions = 0;
  rule->actionText = nullptr;
  rule->key = 0;
  rule->keyText = nullptr;
  rule->commandPart = line;
  rule->command[0] = '\0';
  *error = nullptr;
  // Cut before the split, so an '=' inside a comment cannot make a rule, and neither part can
  // contain a ';'.
  char* comment = strchr(line, ';');
  if (comment != nullptr) *comment = '\0';
  // The first '=' splits the line: key text may contain further ones, a Write path cannot.
  char* equals = strchr(line, '=');
  if (equals == nullptr) return -2;
  *equals = '\0';
  // Stripping works on this copy because it writes terminators, and commandPart must keep the text
  // as it stood. strncpy adds no terminator when the source fills the count, hence the next line.
  strncpy(rule->command, line, sizeof rule->command - 1);
  rule->command[sizeof rule->command - 1] = '\0';
  const char* commandPart = Strip(rule->command);
  const char* keyPart = Strip(equals + 1);
  if (commandPart[0] == '\0' || keyPart[0] == '\0') return -2;
  *error = ParseCommands(commandPart, rule);
  // The key is read only after good commands, so the first fault is the one reported. On -1,
  // actions may already hold bits.
  if (*error == nullptr) *error = ParseKey(keyPart, rule);
  return *error == nullptr ? 0 : -1;
}

size_t ReadActionLine(DosFile* file, char* line) { return ReadLinePiece(file, line, ACTION_LINE_CHUNK); }
