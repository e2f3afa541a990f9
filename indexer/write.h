// Group sorting and index writing: incoming.tva and incoming.tvg through
// temporary files committed as one set with the indexer's journal.
#pragma once

#include "store/replace.h"

void SortGroups();
int WriteIndexFiles(bool skipKilled);
// Begins the replacement of a spool file through a temporary file of the
// spool directory (both by name). 0, or -1 (the temporary path stays in
// file->temp for the caller's message).
int BeginSpoolReplacement(ReplacementFile* file, const char* targetName, const char* tempName);
// Writes incoming.tva and incoming.tvg to temporary files; skipKilled[0]
// leaves the killed articles of the mail groups out, skipKilled[1] those of
// the news groups. 0, or -1 with the failure's message (nothing left behind).
int PrepareIndexFiles(const bool skipKilled[2], ReplacementFile* tva, ReplacementFile* tvg, const char** message);
// Commits set through the indexer's journal. 0, or the result of CommitSet
// with the message for the file that failed.
int CommitSpoolSet(ReplacementSet* set, const char** message);
// Finishes what an earlier run of either program left half committed and
// removes the indexer's stale temporary files; ends the run when a pending
// change still fails.
void FinishEarlierRuns();
