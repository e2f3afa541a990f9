// Header texts of outgoing messages in the form servers and clients accept:
// words with non-ASCII characters as RFC 2047 encoded words in UTF-8, display
// names with specials as quoted strings. The texts come from the compose dialog
// and the index (Latin-1, the screen's character set), the source article and
// the configuration file (often UTF-8): each word is taken as UTF-8 when it is
// valid UTF-8, otherwise as Latin-1. Plain ASCII text is written unchanged.
#pragma once

#include <cstddef>

#include "kit/dos.h"

// Writes an unstructured value (Subject, Content-Description): the run from
// the first to the last word holding non-ASCII characters as encoded words,
// the ASCII words around it as they are.
void WriteUnstructured(DosFile* out, const char* text);

// Writes a display name: unchanged when it is plain words (or already a
// quoted string), as a quoted string when it holds specials (a comma, a
// dot, brackets...), as encoded words when it holds non-ASCII characters.
void WritePhrase(DosFile* out, const char* name, size_t length);

// Writes a recipient list as the compose fields hold it, elements separated
// by ',': the display name of each "name <address>" through WritePhrase,
// everything else unchanged.
void WriteAddressList(DosFile* out, const char* list);

// Quotes the display name of an alias value that is one "name <address>"
// whose name holds specials, so that a comma in it ("Berg, Ann <ann@x>")
// does not split it into two addresses. Returns the length written to out
// (size includes the NUL), or 0 when the value stays as it is.
size_t QuoteAliasValue(const char* value, char* out, size_t size);

// Length of the next element of a recipient list: up to the first ',' that
// is outside a quoted string and outside angle brackets, or the end.
size_t AddressElementLength(const char* list);
