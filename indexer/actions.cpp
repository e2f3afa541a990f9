// The action file: loads the kill, move and write rules of incoming.act into
// two lists (header rules for keys F and S, address rules for key T), matches
// them against each article, and carries out what matched: the killed flag, the
// Move rule's mail group and the Write rule's copy of the article.
//
// Rule line: commands "=" key-letter key-text, a ';' starting a comment.
// Commands: K (kill, repeatable), M<two digits><group> (move), W<path> (write).
#include "indexer/actions.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "kit/mem.h"
#include "store/headers.h"
#include "store/lines.h"
#include "store/records.h"

ActionRuleList HeaderRules;
ActionRuleList AddressRules;
constinit thread_local RuleMatches Matches = {};

namespace {

enum { ACTION_LINE_CHUNK = 255 };  // lines are read 254 characters at a time

const char kUnrecognisedCommand[] = "Unrecognised command";
const char kMissingText[] = "Missing text after command";
const char kMissingPriority[] = "Missing 'Move' Priority";
const char kUnrecognisedKey[] = "Unrecognised Key";
const char kMissingKeyText[] = "Missing Key text";
const char kOutOfMemory[] = "Out of memory";

inline unsigned char LowerAscii(unsigned char c)
{
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

inline char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

inline bool IsWhite(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool EqualNoCase(const char* a, const char* b)
{
  for (; *a != '\0' || *b != '\0'; a++, b++)
    if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*b))) return false;
  return true;
}

// Strips white space at both ends of text in place; returns the new start.
char* Strip(char* text)
{
  while (IsWhite(*text)) text++;
  size_t length = strlen(text);
  while (length > 0 && IsWhite(text[length - 1])) length--;
  text[length] = '\0';
  return text;
}

void ReportLineError(int lineNumber, const char* message, const char* commandPart)
{
  fprintf(stderr, "*** Action file error in line %d - %s\n", lineNumber, message);
  fprintf(stderr, "  '%s'\n", commandPart);
}

// A rule as parsed from one line, texts pointing into the line.
struct ParsedRule {
  int actions;
  const char* actionText;
  int key;
  const char* keyText;
};

// Reads the command letters; returns an error message or nullptr.
const char* ParseCommands(const char* command, ParsedRule* rule)
{
  for (const char* p = command;; p++) {
    switch (UpperAscii(*p)) {
      case '\0':
        return nullptr;
      case 'K':
        rule->actions |= ACTION_KILL;
        break;
      case 'M':
        rule->actions |= ACTION_MOVE;
        if (strlen(p) < 4) return kMissingText;
        if (!IsDigit(p[1]) || !IsDigit(p[2])) return kMissingPriority;
        rule->actionText = p + 1;
        return nullptr;
      case 'W':
        rule->actions |= ACTION_WRITE;
        if (p[1] == '\0') return kMissingText;
        rule->actionText = p + 1;
        return nullptr;
      default:
        return kUnrecognisedCommand;
    }
  }
}

const char* ParseKey(const char* keyPart, ParsedRule* rule)
{
  switch (UpperAscii(keyPart[0])) {
    case 'F': rule->key = KEY_FROM; break;
    case 'S': rule->key = KEY_SUBJECT; break;
    case 'T': rule->key = KEY_TO; break;
    default: return kUnrecognisedKey;
  }
  rule->keyText = keyPart + 1;
  return rule->keyText[0] == '\0' ? kMissingKeyText : nullptr;
}

// The rule record and both texts in one block, so one allocation can fail.
ActionRule* NewRule(const ParsedRule& parsed)
{
  size_t actionLength = parsed.actionText != nullptr ? strlen(parsed.actionText) + 1 : 0;
  size_t keyLength = strlen(parsed.keyText) + 1;
  ActionRule* rule = static_cast<ActionRule*>(MemAlloc(sizeof(ActionRule) + actionLength + 2 * keyLength));
  if (rule == nullptr) return nullptr;
  char* texts = reinterpret_cast<char*>(rule + 1);
  rule->actions = parsed.actions;
  rule->key = parsed.key;
  rule->next = nullptr;
  rule->actionText = nullptr;
  if (parsed.actionText != nullptr) {
    memcpy(texts, parsed.actionText, actionLength);
    rule->actionText = texts;
    texts += actionLength;
  }
  memcpy(texts, parsed.keyText, keyLength);
  rule->keyText = texts;
  rule->keyLower = texts + keyLength;
  rule->keyLength = keyLength - 1;
  for (size_t i = 0; i < keyLength; i++)
    rule->keyLower[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(parsed.keyText[i])));
  rule->sameStart = nullptr;
  rule->foundIn = 0;
  return rule;
}

// The rule lists changed: matching builds its key tables again.
void ForgetKeyTables();

void AppendRule(ActionRuleList* list, ActionRule* rule)
{
  if (list->last != nullptr)
    list->last->next = rule;
  else
    list->first = rule;
  list->last = rule;
  rule->order = list->count++;
  ForgetKeyTables();
}

void FreeRules(ActionRuleList* list)
{
  ActionRule* rule = list->first;
  while (rule != nullptr) {
    ActionRule* next = rule->next;
    MemFree(rule);
    rule = next;
  }
  *list = ActionRuleList{};
}

enum LineResult { LINE_DONE, LINE_OUT_OF_MEMORY };

// Parses one line (already cut at its ';') and adds its rule.
LineResult LoadRuleLine(char* line, int lineNumber, bool nomailsort)
{
  char* equals = strchr(line, '=');
  if (equals == nullptr) return LINE_DONE;
  *equals = '\0';
  char command[ACTION_LINE_CHUNK];
  strcpy(command, line);
  const char* commandPart = Strip(command);
  const char* keyPart = Strip(equals + 1);
  if (commandPart[0] == '\0' || keyPart[0] == '\0') return LINE_DONE;

  ParsedRule parsed{};
  const char* error = ParseCommands(commandPart, &parsed);
  if (error == nullptr) error = ParseKey(keyPart, &parsed);
  if (error != nullptr) {
    ReportLineError(lineNumber, error, line);
    return LINE_DONE;
  }
  if (nomailsort) {
    parsed.actions &= ACTION_KILL;
    parsed.actionText = nullptr;
    if (parsed.actions == 0) return LINE_DONE;
  }
  ActionRule* rule = NewRule(parsed);
  if (rule == nullptr) {
    fprintf(stderr, "*** Action file error in line %d - %s\n", lineNumber, kOutOfMemory);
    return LINE_OUT_OF_MEMORY;
  }
  AppendRule(parsed.key == KEY_TO ? &AddressRules : &HeaderRules, rule);
  return LINE_DONE;
}

// Move priorities are compared digit by digit; a smaller digit wins.
bool HasHigherPriority(const ActionRule* rule, const ActionRule* current)
{
  if (rule->actionText[0] != current->actionText[0]) return rule->actionText[0] < current->actionText[0];
  return rule->actionText[1] < current->actionText[1];
}

// Records a matching rule in Matches; returns the actions that took effect.
int TakeMatch(const ActionRule* rule)
{
  int taken = 0;
  if (rule->actions & ACTION_MOVE) {
    if (Matches.move == nullptr || HasHigherPriority(rule, Matches.move)) {
      Matches.move = rule;
      taken++;
    }
  } else if (rule->actions & ACTION_WRITE) {
    Matches.write = rule;
    taken++;
  }
  if (rule->actions & ACTION_KILL) {
    Matches.kill = rule;
    taken++;
  }
  return taken;
}

int32_t FindMailGroup(const char* name)
{
  for (int32_t g = 0; g < Groups.mailGroupCount; g++)
    if (EqualNoCase(Groups.entries[g].name, name)) return g;
  return -1;
}

}  // namespace

int LoadActionFile(const char* path, bool nomailsort)
{
  ReleaseRules();
  fprintf(stderr, "Action File........%s\n", path);
  DosFile* file = DosOpen(path, "rb");
  if (file == nullptr) return 0;
  char line[ACTION_LINE_CHUNK];
  int lineNumber = 0;
  int result = 1;
  while (ReadLinePiece(file, line, ACTION_LINE_CHUNK) != 0) {
    lineNumber++;
    char* comment = strchr(line, ';');
    if (comment != nullptr) *comment = '\0';
    if (LoadRuleLine(line, lineNumber, nomailsort) == LINE_OUT_OF_MEMORY) {
      result = 0;
      break;
    }
  }
  DosClose(file);
  return result;
}

void ReleaseRules()
{
  FreeRules(&HeaderRules);
  FreeRules(&AddressRules);
  ForgetKeyTables();
  ClearMatches();
}

bool HasAddressRules() { return AddressRules.first != nullptr; }

void ClearMatches() { Matches = RuleMatches{}; }

bool FindTextNoCase(const char* text, const char* keyText)
{
  if (text == nullptr || keyText == nullptr || text[0] == '\0' || keyText[0] == '\0') return false;
  unsigned char first = LowerAscii(static_cast<unsigned char>(keyText[0]));
  for (const char* t = text; *t != '\0'; t++) {
    if (LowerAscii(static_cast<unsigned char>(*t)) != first) continue;
    size_t i = 1;
    while (keyText[i] != '\0' &&
           LowerAscii(static_cast<unsigned char>(t[i])) == LowerAscii(static_cast<unsigned char>(keyText[i])))
      i++;
    if (keyText[i] == '\0') return true;
  }
  return false;
}

namespace {

// A header value with its letters lowered once, so that every rule is a plain
// comparison. Values too long for the buffer keep the letter-by-letter search.
struct LoweredValue {
  const char* text;
  char lower[1024];
  size_t length;
  bool lowered;
};

// Eight bytes at once: every byte from 'A' to 'Z' gets bit 0x20; bytes with
// the high bit set stay as they are.
inline uint64_t LowerEightAscii(uint64_t x)
{
  const uint64_t ones = 0x0101010101010101ull;
  uint64_t low7 = x & (0x7F * ones);
  uint64_t atLeastA = low7 + (0x80 - 'A') * ones;      // high bit: byte >= 'A'
  uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;    // high bit: byte > 'Z'
  uint64_t upper = atLeastA & ~aboveZ & ~x & (0x80 * ones);
  return x | (upper >> 2);
}

void LowerValue(const char* text, LoweredValue* value)
{
  value->text = text;
  value->length = text != nullptr ? strlen(text) : 0;
  value->lowered = text != nullptr && value->length < sizeof value->lower;
  if (!value->lowered) return;
  size_t i = 0;
  for (; i + 8 <= value->length; i += 8) {
    uint64_t eight;
    memcpy(&eight, text + i, 8);
    eight = LowerEightAscii(eight);
    memcpy(value->lower + i, &eight, 8);
  }
  for (; i <= value->length; i++)
    value->lower[i] = static_cast<char>(LowerAscii(static_cast<unsigned char>(text[i])));
}

// Header values are short: finding the key's first letter with memchr and
// comparing the rest beats a general substring search with its set-up cost.
bool ContainsLowered(const LoweredValue& value, const ActionRule* rule)
{
  size_t keyLength = rule->keyLength;
  if (keyLength == 0 || keyLength > value.length) return false;
  const char* key = rule->keyLower;
  const char* p = value.lower;
  const char* last = value.lower + (value.length - keyLength);
  while (p <= last) {
    p = static_cast<const char*>(memchr(p, key[0], size_t(last - p) + 1));
    if (p == nullptr) return false;
    if (memcmp(p + 1, key + 1, keyLength - 1) == 0) return true;
    p++;
  }
  return false;
}

bool RuleFinds(const ActionRule* rule, const LoweredValue& value)
{
  if (!value.lowered) return FindTextNoCase(value.text, rule->keyText);
  return ContainsLowered(value, rule);
}

// ---- All rules of a value in one pass -----------------------------------------
// The rules of each key letter are found by the hash of their first three
// lowered letters: one walk over a value visits, at each position, only the
// rules whose key may start there. Keys of one or two letters are searched
// on their own. The rules found are then taken in file order, as a walk over
// the list would take them.

enum { START_HASH_SIZE = 1024, MAX_FOUND = 64 };

inline uint32_t StartHash(const unsigned char* s)
{
  uint32_t h = (s[0] * 0x10201u) ^ (s[1] * 0x151u) ^ (s[2] * 0x3Bu);
  return (h ^ (h >> 10)) & (START_HASH_SIZE - 1);
}

struct KeyTable {
  uint64_t firstPairs[65536 / 64];  // bit set: some key starts with these two letters
  ActionRule* starts[START_HASH_SIZE];
  ActionRule* shortKeys;
};

inline uint32_t PairAt(const unsigned char* s) { return s[0] | static_cast<uint32_t>(s[1]) << 8; }

inline bool StartsSomeKey(const KeyTable& table, const unsigned char* s)
{
  uint32_t pair = PairAt(s);
  return (table.firstPairs[pair >> 6] >> (pair & 63)) & 1;
}

KeyTable KeyTables[3];  // by key letter: KEY_FROM, KEY_SUBJECT, KEY_TO
bool KeyTablesReady = false;
uint64_t FindCalls = 0;  // stamps ActionRule::foundIn

void AddToKeyTables(ActionRule* rule)
{
  KeyTable& table = KeyTables[rule->key - KEY_FROM];
  ActionRule** chain = &table.shortKeys;
  const auto* key = reinterpret_cast<const unsigned char*>(rule->keyLower);
  if (rule->keyLength >= 3) {
    chain = &table.starts[StartHash(key)];
    table.firstPairs[PairAt(key) >> 6] |= 1ull << (PairAt(key) & 63);
  }
  rule->sameStart = *chain;
  *chain = rule;
}

void ForgetKeyTables() { KeyTablesReady = false; }

void ReadyKeyTables()
{
  if (KeyTablesReady) return;
  memset(KeyTables, 0, sizeof KeyTables);
  for (ActionRuleList* list : {&HeaderRules, &AddressRules})
    for (ActionRule* rule = list->first; rule != nullptr; rule = rule->next) AddToKeyTables(rule);
  KeyTablesReady = true;
}

// The rules one match call found, each once.
struct FoundRules {
  ActionRule* rules[MAX_FOUND];
  int count;
  uint64_t call;
};

void StartFinding(FoundRules* found)
{
  found->count = 0;
  found->call = ++FindCalls;
}

// False when found is full.
bool NoteFound(FoundRules* found, ActionRule* rule)
{
  if (rule->foundIn == found->call) return true;
  if (found->count == MAX_FOUND) return false;
  rule->foundIn = found->call;
  found->rules[found->count++] = rule;
  return true;
}

// Adds every rule of the key letter whose key occurs in value. False when
// found is full (the caller then walks the list instead).
bool FindKeys(int key, const LoweredValue& value, FoundRules* found)
{
  const KeyTable& table = KeyTables[key - KEY_FROM];
  for (ActionRule* rule = table.shortKeys; rule != nullptr; rule = rule->sameStart)
    if (ContainsLowered(value, rule) && !NoteFound(found, rule)) return false;
  const auto* s = reinterpret_cast<const unsigned char*>(value.lower);
  for (size_t i = 0; i + 3 <= value.length; i++) {
    if (!StartsSomeKey(table, s + i)) continue;
    for (ActionRule* rule = table.starts[StartHash(s + i)]; rule != nullptr; rule = rule->sameStart) {
      if (rule->keyLength > value.length - i || memcmp(s + i, rule->keyLower, rule->keyLength) != 0) continue;
      if (!NoteFound(found, rule)) return false;
    }
  }
  return true;
}

// Takes the found rules in file order.
int TakeFound(FoundRules* found)
{
  ActionRule** rules = found->rules;
  for (int i = 1; i < found->count; i++)
    for (int j = i; j > 0 && rules[j - 1]->order > rules[j]->order; j--) std::swap(rules[j - 1], rules[j]);
  int taken = 0;
  for (int i = 0; i < found->count; i++) taken += TakeMatch(rules[i]);
  return taken;
}

}  // namespace

int MatchHeaderRules(const char* subject, const char* author)
{
  LoweredValue lowSubject, lowAuthor;
  LowerValue(subject, &lowSubject);
  LowerValue(author, &lowAuthor);
  ReadyKeyTables();
  FoundRules found;
  StartFinding(&found);
  if (lowSubject.lowered && lowAuthor.lowered && FindKeys(KEY_SUBJECT, lowSubject, &found) &&
      FindKeys(KEY_FROM, lowAuthor, &found))
    return TakeFound(&found);
  int taken = 0;
  for (const ActionRule* rule = HeaderRules.first; rule != nullptr; rule = rule->next)
    if (RuleFinds(rule, rule->key == KEY_FROM ? lowAuthor : lowSubject)) taken += TakeMatch(rule);
  return taken;
}

int MatchAddressRules(const char* address)
{
  LoweredValue lowAddress;
  LowerValue(address, &lowAddress);
  ReadyKeyTables();
  FoundRules found;
  StartFinding(&found);
  if (lowAddress.lowered && FindKeys(KEY_TO, lowAddress, &found)) return TakeFound(&found);
  int taken = 0;
  for (const ActionRule* rule = AddressRules.first; rule != nullptr; rule = rule->next)
    if (RuleFinds(rule, lowAddress)) taken += TakeMatch(rule);
  return taken;
}

bool ApplyActions(SpoolArticle* article, int32_t* target, bool mailPass, int64_t startOffset)
{
  if (Matches.kill != nullptr) article->flags |= ARTICLE_DELETED;
  if (Matches.move != nullptr && mailPass) {
    const char* name = Matches.move->actionText + 2;
    int32_t group = FindMailGroup(name);
    if (group < 0 && AddGroup(Groups.mailGroupCount, true, name, GROUP_MAIL, startOffset) == 0)
      group = Groups.mailGroupCount++;
    if (group >= 0) *target = group;
  }
  return Matches.write != nullptr;
}

// A copy that is short, fails to write or fails to close is reported as an
// error, never as written.
void WriteArticleOut(const SpoolArticle* article, DosFile* stream)
{
  if (Matches.write == nullptr) return;
  const char* path = Matches.write->actionText;
  DosFile* out = DosOpen(path, "wb");
  if (out == nullptr) {
    fprintf(stderr, "\nError opening file %s\n", path);
    return;
  }
  int64_t position = DosTell(stream);
  int64_t copied = 0;
  int result = -1;
  if (position >= 0 && DosSeek(stream, article->offset, SEEK_SET) == 0)
    result = CopyArticle(stream, out, article->length, nullptr, &copied);
  if (DosClose(out) != 0 || copied != article->length) result = -1;
  fprintf(stderr, result == 0 ? "\n    Writing file: %s" : "\n    Error writing file %s", path);
  if (position >= 0) DosSeek(stream, position, SEEK_SET);
}
