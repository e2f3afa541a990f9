// Internals of the keyboard shared with the back ends and tests: the key
// script's parsed form and the US-layout scan codes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// One entry of a key script: a key code, or a snapshot to take (snap not empty).
struct ScriptEntry {
  unsigned key;
  std::string snap;
};

// Parses a key script. Returns 0, or -1 with error set to "line N: ...".
int ParseKeyScript(const char* text, size_t length, std::vector<ScriptEntry>* out, std::string* error);

// The US-layout scan code of a printable ASCII character (0 for others).
unsigned char UsScanCode(unsigned char c);

// Forgets the loaded script so the next ReadKey loads $TVK_KEYS again (tests).
void KeyScriptRestart();

// Reads at most this many Esc keys past the end of a script before ending the program.
enum { KEY_SCRIPT_EXHAUSTED_READS = 200, KEY_SCRIPT_STATUS = 2, KEY_EXHAUSTED_STATUS = 3 };
