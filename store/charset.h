// Charset conversion to Latin-1, the charset of the screen's fonts and of the
// index files (and to UTF-8, the charset of outgoing text): a thin layer over glibc's iconv that transliterates what
// Latin-1 lacks (’ to ', “ ” to ", – to -, € to EUR) and never fails: bytes
// that are not valid in their charset become '?'.
#pragma once

#include <cstddef>

#include "store/textbuffer.h"

// True when in[0 .. n) is valid UTF-8 holding at least one multi-byte
// character. With tail set, an incomplete sequence at the very end is allowed.
bool LooksLikeUtf8(const char* in, size_t n, bool tail = false);

// Appends in[0 .. n) converted from charset to out. An undeclared charset
// (nullptr, "", "us-ascii", or one iconv does not know) is taken as UTF-8 when
// the bytes are valid UTF-8 and as Latin-1 otherwise. With partial set, the
// text continues in a later call: an incomplete sequence at the end is left
// over. Returns the bytes of in consumed.
size_t ConvertToLatin1(const char* charset, const char* in, size_t n, bool partial, TextBuffer* out);

// What iconv's transliteration gives for the punctuation most non-Latin-1
// text holds (U+2010 to U+203A, the euro sign, the trade mark sign), so that
// such text needs no iconv call; nullptr for any other character.
const char* CommonTransliteration(unsigned code);

// The charset of the host's text files, from the environment's locale
// (LC_ALL, LC_CTYPE, LANG) without changing the program's own: "UTF-8", or
// another iconv name; an ASCII locale gives "ISO-8859-1", the screen's own.
const char* HostCharset();

// Appends in[0 .. n) converted from charset to UTF-8 (outgoing text): Latin-1
// by its definition, any other charset through iconv, where a byte that is
// not valid in it becomes U+FFFD; a charset iconv does not know is taken as
// Latin-1.
void ConvertToUtf8(const char* charset, const char* in, size_t n, TextBuffer* out);

// Appends Latin-1 text converted to charset (characters it lacks become '?').
void ConvertFromLatin1(const char* charset, const char* in, size_t n, TextBuffer* out);
