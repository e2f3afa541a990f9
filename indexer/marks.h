// The marks carried from the previous index: the read, filed and own flags
// the reader left, given back to the articles the run finds again.
#pragma once

#include <cstdint>

// Reads the marks of the previous incoming.tvg and incoming.tva (before the
// spool files are opened or converted). Never fails: an index it cannot
// trust carries no marks.
void LoadCarriedMarks();
// The read, filed and own flags the previous index gave the article that
// stood at offset with this length and subject in the mail file, or in the
// news file in the news group of this name; 0 when it listed none there.
int CarriedFlags(bool mail, const char* group, int64_t offset, int64_t length, const char* subject);
// Start of the last article the previous index listed in the mail or news
// file (0 when none): the bytes before it were indexed, and converted, already.
int64_t LastIndexedStart(bool mail);
void ReleaseCarriedMarks();
