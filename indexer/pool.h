// The article arena: the run's articles and their texts, freed at once.
#pragma once

#include "indexer/spool.h"

SpoolArticle* PoolNewArticle();
char* PoolStrDup(const char* text);
// The same text as an earlier call gave, or a new copy; never to be changed.
char* PoolInternText(const char* text);
void PoolRelease();
