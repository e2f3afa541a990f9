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

#include "indexer/groups.h"
#include "kit/chars.h"
#include "kit/mem.h"
#include "store/actionline.h"
#include "store/headers.h"
#include "store/keyfind.h"
#include "store/lines.h"
#include "store/records.h"

ActionRuleList HeaderRules;
ActionRuleList AddressRules;
constinit thread_local RuleMatches Matches = {};

namespace {

const char kOutOfMemory[] = "Out of memory";

bool EqualNoCase(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; a++, b++)
    if (LowerAscii(static_cast<unsigned char>(*a)) != LowerAscii(static_cast<unsigned char>(*b))) return false;
  return true;
}

void ReportLineError(int lineNumber, const char* message, const char* commandPart) {
  fprintf(stderr, "*** Action file error in line %d - %s\n", lineNumber, message);
  fprintf(stderr, "  '%s'\n", commandPart);
}

// The rule record and both texts in one block, so one allocation can fail.
ActionRule* NewRule(const ActionLine& parsed) {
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
  return rule;
}

// The rule lists changed: matching builds its key tables again.
void ForgetKeyTables();
void ReadyKeyTables();

void AppendRule(ActionRuleList* list, ActionRule* rule) {
  if (list->last != nullptr)
    list->last->next = rule;
  else
    list->first = rule;
  list->last = rule;
  rule->order = list->count++;
  ForgetKeyTables();
}

void FreeRules(ActionRuleList* list) {
  ActionRule* rule = list->first;
  while (rule != nullptr) {
    ActionRule* next = rule->next;
    MemFree(rule);
    rule = next;
  }
  *list = ActionRuleList{};
}

enum LineResult { LINE_DONE, LINE_OUT_OF_MEMORY };

// Parses one line piece and adds its rule.
LineResult LoadRuleLine(char* line, int lineNumber, bool nomailsort) {
  ActionLine parsed;
  const char* error;
  int r = ParseActionLine(line, &parsed, &error);
  if (r == -2) return LINE_DONE;
  if (r == -1) {
    ReportLineError(lineNumber, error, parsed.commandPart);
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
bool HasHigherPriority(const ActionRule* rule, const ActionRule* current) {
  if (rule->actionText[0] != current->actionText[0]) return rule->actionText[0] < current->actionText[0];
  return rule->actionText[1] < current->actionText[1];
}

// Records a matching rule in Matches; returns the actions that took effect.
int TakeMatch(const ActionRule* rule) {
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

int32_t FindMailGroup(const char* name) {
  for (int32_t g = 0; g < Groups.mailGroupCount; g++)
    if (EqualNoCase(Groups.entries[g].name, name)) return g;
  return -1;
}

}  // namespace

int LoadActionFile(const char* path, bool nomailsort) {
  ReleaseRules();
  fprintf(stderr, "Action File........%s\n", path);
  DosFile* file = DosOpen(path, "rb");
  if (file == nullptr) return 0;
  char line[ACTION_LINE_CHUNK];
  int lineNumber = 0;
  int result = 1;
  while (ReadActionLine(file, line) != 0) {
    lineNumber++;
    if (LoadRuleLine(line, lineNumber, nomailsort) == LINE_OUT_OF_MEMORY) {
      result = 0;
      break;
    }
  }
  DosClose(file);
  ReadyKeyTables();  // here, not on the scanning thread at its first match
  return result;
}

void ReleaseRules() {
  FreeRules(&HeaderRules);
  FreeRules(&AddressRules);
  ForgetKeyTables();
  ClearMatches();
}

bool HasAddressRules() { return AddressRules.first != nullptr; }

void ClearMatches() { Matches = RuleMatches{}; }

bool FindTextNoCase(const char* text, const char* keyText) {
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

void LowerValue(const char* text, LoweredValue* value) {
  value->text = text;
  value->length = text != nullptr ? strlen(text) : 0;
  value->lowered = text != nullptr && value->length < sizeof value->lower;
  if (value->lowered) FoldAscii(text, value->length, value->lower);
}

bool RuleFinds(const ActionRule* rule, const LoweredValue& value) {
  if (!value.lowered) return FindTextNoCase(value.text, rule->keyText);
  return KeyOccurs(value.lower, value.length, rule->keyLower, rule->keyLength);
}

// ---- All rules of a value in one pass -----------------------------------------
// Each key letter has its finder; it names the rules it finds by their place
// in their list, and the rules found are then taken in file order, as a walk
// over the list would take them.

enum { MAX_FOUND = 64 };

KeyFinder Finders[3];  // by key letter: KEY_FROM, KEY_SUBJECT, KEY_TO
bool KeyTablesReady = false;

void ForgetKeyTables() {
  for (KeyFinder& finder : Finders) KeyFinderFree(&finder);
  KeyTablesReady = false;
}

void ReadyList(const ActionRuleList& list) {
  int32_t perKey[3] = {0, 0, 0};
  for (const ActionRule* rule = list.first; rule != nullptr; rule = rule->next) perKey[rule->key - KEY_FROM]++;
  for (int k = 0; k < 3; k++) KeyFinderReserve(&Finders[k], Finders[k].count + perKey[k]);
  for (const ActionRule* rule = list.first; rule != nullptr; rule = rule->next)
    KeyFinderAdd(&Finders[rule->key - KEY_FROM], rule->keyLower, rule);
}

void ReadyKeyTables() {
  if (KeyTablesReady) return;
  for (KeyFinder& finder : Finders) KeyFinderInit(&finder, true);
  ReadyList(HeaderRules);
  ReadyList(AddressRules);
  KeyTablesReady = true;
}

// The rules one match call found, each once.
struct FoundRules {
  const void* rules[MAX_FOUND];
  int count;
};

// Adds every rule of the key letter whose key occurs in value. False when
// found is full (the caller then walks the list instead).
bool FindKeys(int key, const LoweredValue& value, FoundRules* found) {
  return KeyFinderFind(&Finders[key - KEY_FROM], value.lower, value.length, found->rules, &found->count, MAX_FOUND) ==
         0;
}

inline const ActionRule* FoundRule(const FoundRules* found, int i) {
  return static_cast<const ActionRule*>(found->rules[i]);
}

// Takes the found rules in file order.
int TakeFound(FoundRules* found) {
  for (int i = 1; i < found->count; i++)
    for (int j = i; j > 0 && FoundRule(found, j - 1)->order > FoundRule(found, j)->order; j--)
      std::swap(found->rules[j - 1], found->rules[j]);
  int taken = 0;
  for (int i = 0; i < found->count; i++) taken += TakeMatch(FoundRule(found, i));
  return taken;
}

}  // namespace

int MatchHeaderRules(const char* subject, const char* author) {
  LoweredValue lowSubject, lowAuthor;
  LowerValue(subject, &lowSubject);
  LowerValue(author, &lowAuthor);
  ReadyKeyTables();
  FoundRules found;
  found.count = 0;
  if (lowSubject.lowered && lowAuthor.lowered && FindKeys(KEY_SUBJECT, lowSubject, &found) &&
      FindKeys(KEY_FROM, lowAuthor, &found))
    return TakeFound(&found);
  int taken = 0;
  for (const ActionRule* rule = HeaderRules.first; rule != nullptr; rule = rule->next)
    if (RuleFinds(rule, rule->key == KEY_FROM ? lowAuthor : lowSubject)) taken += TakeMatch(rule);
  return taken;
}

int MatchAddressRules(const char* address) {
  LoweredValue lowAddress;
  LowerValue(address, &lowAddress);
  ReadyKeyTables();
  FoundRules found;
  found.count = 0;
  if (lowAddress.lowered && FindKeys(KEY_TO, lowAddress, &found)) return TakeFound(&found);
  int taken = 0;
  for (const ActionRule* rule = AddressRules.first; rule != nullptr; rule = rule->next)
    if (RuleFinds(rule, lowAddress)) taken += TakeMatch(rule);
  return taken;
}

bool ApplyActions(SpoolArticle* article, int32_t* target, bool mailPass, int64_t startOffset) {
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
void WriteArticleOut(const SpoolArticle* article, DosFile* stream) {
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
