// The action file incoming.act: kill, move and write rules, their loading,
// matching against each article's headers and addresses, and their effects
// (killed flag, target mail group, copy of the article into a file).
#pragma once

#include <cstddef>
#include <cstdint>

#include "indexer/spool.h"
#include "store/actionline.h"
#include "kit/dos.h"

// One rule line. actionText is, for Move, the two priority digits followed by
// the group name; for Write, the file path; nullptr for Kill alone.
struct ActionRule {
  int actions;  // ACTION_* bits
  char* actionText;
  int key;         // KEY_*
  char* keyText;   // never empty
  char* keyLower;  // keyText with ASCII letters in lower case
  size_t keyLength;
  int32_t order;  // place in its list, from 0
  ActionRule* next;
};

// A rule list in file order.
struct ActionRuleList {
  ActionRule* first;
  ActionRule* last;
  int32_t count;
};

// The rules that matched the current article (each nullptr when none).
struct RuleMatches {
  const ActionRule* kill;
  const ActionRule* move;   // the matching Move rule with the smallest priority, first among equals
  const ActionRule* write;  // the last matching Write rule
};

extern ActionRuleList HeaderRules;   // keys F and S
extern ActionRuleList AddressRules;  // key T
// Each thread has its own: scanning matches on one, indexing applies on another.
extern thread_local constinit RuleMatches Matches;

// Loads the rules of the file at path (with nomailsort only the Kill part of
// each rule). Prints "Action File........%s" first and each faulty line's
// report. Returns 1 when the whole file was read, 0 when it could not be opened
// or loading stopped for lack of memory.
int LoadActionFile(const char* path, bool nomailsort);
void ReleaseRules();
bool HasAddressRules();
void ClearMatches();

// True when keyText occurs in text, ASCII letters compared without case. An
// empty text (or key text) never matches.
bool FindTextNoCase(const char* text, const char* keyText);

// Match the rules against an article; return the number of actions that took
// effect (nonzero means matched) and record them in Matches.
int MatchHeaderRules(const char* subject, const char* author);
int MatchAddressRules(const char* address);

// Applies the matched rules to article: the killed flag, and in a mail pass the
// Move rule's group (created after the existing mail groups when missing)
// becomes *target. Returns true when a Write rule matched.
bool ApplyActions(SpoolArticle* article, int32_t* target, bool mailPass, int64_t startOffset);

// Copies article (offset and length known) from stream into the matched Write
// rule's file, replacing the file; the stream position is kept.
void WriteArticleOut(const SpoolArticle* article, DosFile* stream);
