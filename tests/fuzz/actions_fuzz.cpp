// Fuzz target: the action-file parser, then matching the loaded rules against
// headers and addresses taken from the rule texts themselves.
#include <string>

#include "indexer/actions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void MatchEveryRule(const ActionRuleList& rules) {
  for (const ActionRule* rule = rules.first; rule; rule = rule->next) {
    (void)MatchHeaderRules(rule->keyText, rule->keyText);
    (void)MatchAddressRules(rule->keyText);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  fuzz::WriteHostFile("spool/incoming.act", std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  (void)LoadActionFile("c:\\spool\\incoming.act", (data[0] & 1) != 0);
  MatchEveryRule(HeaderRules);
  MatchEveryRule(AddressRules);
  (void)MatchHeaderRules("Re: some subject", "Someone");
  (void)FindTextNoCase("Some Text", "text");
  ReleaseRules();
  return 0;
}
