// The configuration reader: INI-style files of sections and key=value entries.
// One file is loaded at a time; lookups follow the system's seven rules (lines
// trimmed, [section] lines, first '=' splits, single quotes keep blanks, lines
// without '=' never match, exact case-sensitive lookups with the first
// occurrence winning, numbers in automatic base kept in 16 bits).
#pragma once

// Loads the file at a DOS path. Returns 0, or -1 when it cannot be opened
// (every lookup then returns its default).
int ConfigLoad(const char* path);
// The stored value, or def when the section or key is missing. The text stays
// valid until ConfigRelease.
const char* ConfigString(const char* section, const char* key, const char* def);
// The value converted (signed 32-bit, automatic base, kept in 16 bits), or def
// when the key is missing or the value is not a number ending at its end, a
// blank, a tab or ';'.
int ConfigNumber(const char* section, const char* key, int def);
void ConfigRelease();

// Rule 6's conversion on its own: 0 and the 16-bit value in *out when text is
// accepted, -1 otherwise.
int ConfigConvertNumber(const char* text, int* out);
