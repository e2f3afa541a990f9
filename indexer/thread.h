// Threading of a group's article list, through the group's subject index.
#pragma once

#include "indexer/spool.h"

// Links article into group's list: arrival order without threading; with
// threading after the first run of articles of its thread (SubjectCompare), or
// at the end. Same order as the plain walk, found through the subject index,
// which points into the subjects: they must stay unchanged while it exists.
void ThreadInsert(SpoolGroup* group, SpoolArticle* article, bool threading);
// Asks the memory ahead for what inserting subject into the group will read
// first: step 0 its first word's slot, step 1 that slot's node, step 2 the
// node's text. Each step expects the one before to have arrived; none changes
// anything.
void ThreadPrefetch(const SpoolGroup* group, const char* subject, int step);
// The plain walk over the list (reference for tests and benchmarks).
void ThreadInsertPlain(SpoolGroup* group, SpoolArticle* article, bool threading);
// Frees the group's subject index (the list stays).
void ThreadRelease(SpoolGroup* group);
