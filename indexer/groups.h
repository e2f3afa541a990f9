// The group table of the run: one mail group (the inbox) and the news groups
// of incoming.idx, or one "News" group for bare news; each group's end in its
// file, the groups left empty removed, and the table freed.
#pragma once

#include <cstdint>

#include "kit/dos.h"

// The size of the mail or news file when the run opened it.
int64_t SpoolFileSize(DosFile* stream);

int32_t CountGroups();

// Inserts a group at position (growing the table by one entry when grow is
// set). Returns 0, or -1 when it could not.
int AddGroup(int32_t position, bool grow, const char* name, int type, int64_t startOffset);

int BuildGroupTable();

int64_t GroupEnd(DosFile* stream, int32_t group);

void RemoveEmptyGroups();

// Frees every group, its name, subject index and the article arena.
void ReleaseGroups();
