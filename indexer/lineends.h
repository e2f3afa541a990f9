// Line-end conversion of a spool file that came with LF-only line ends: the
// file is copied with CR LF through incoming.unx, which replaces it whole.
#pragma once

#include "kit/dos.h"

// Converts the spool file at path (in the spool directory) through
// incoming.unx, which replaces it once complete; any failure ends the run
// with the spool file as it was.
int ConvertLineEnds(DosFile* stream, const char* path);

// True when a line of the stream at or after from ends in LF without CR.
// The stream is left where the search stopped; a read error shows in DosError.
bool HasLfOnlyLine(DosFile* stream, int64_t from);
