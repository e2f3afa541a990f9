// Line pieces read from a stream: like DosGets, but the caller learns how many
// bytes were taken, NUL bytes included, so that byte counts and line ends stay
// right in files that carry binary garbage.
#pragma once

#include <cstddef>

#include "kit/dos.h"

// Reads at most size - 1 bytes, stopping after an LF. buf is NUL-terminated
// after the piece. Returns the piece's length, 0 at the end of the stream.
// The piece ends its line when its last byte is '\n'.
size_t ReadLinePiece(DosFile* stream, char* buf, int size);

// Reads and drops the rest of the current line, its LF included.
void DiscardRestOfLine(DosFile* stream);
