// HTML character references (&amp; &lt; &nbsp; &eacute; &#8217; &#x20AC;) in
// Latin-1, transliterated where Latin-1 lacks the character.
#pragma once

#include <cstddef>

#include "store/textbuffer.h"

// When in[0 .. n) starts with a complete character reference, appends its
// character to out and returns the bytes it takes; otherwise returns 0.
size_t DecodeEntity(const char* in, size_t n, TextBuffer* out);
