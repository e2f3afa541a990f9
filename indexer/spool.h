// The indexer's in-memory spool: the group table, its groups and their article
// lists, and the run's settings and open spool files.
#pragma once

#include <cstdint>

#include "kit/dos.h"

// One article of the run. Subject and author are at most 127 characters.
struct SpoolArticle {
  char* subject;
  char* author;        // display name (ExtractName of the author value)
  int64_t offset;      // position of the article's first byte in its file
  int64_t length;      // bytes of the article
  SpoolArticle* next;  // the group's list is linked one way: nothing walks it backwards
  int flags;           // 0x02 killed
};

struct ThreadIndex;  // the subject index that finds a thread's insertion point

// A group of the run: the articles linked into its list, in write order.
struct SpoolGroup {
  char* name;
  int64_t startOffset;
  int32_t articleCount;  // 32-bit inside; a group over 99 999 articles is refused when written
  int type;              // 2 mail, 1 news
  SpoolArticle* list;    // first article
  SpoolArticle* last;    // last article
  ThreadIndex* threads;  // owned by the threading module, nullptr until first use
};

struct GroupTable {
  SpoolGroup* entries;
  int32_t count;
  int32_t capacity;
  int32_t mailGroupCount;  // entries 0 .. mailGroupCount - 1 are mail groups, 0 the inbox
  int64_t totalArticles;
};

struct IndexerSettings {
  char userAddress[128];
  char spoolDirectory[130];  // with the appended backslash
  char inboxName[128];
  bool compress;
  bool nogrpsort;
  bool nomailthread;
  bool nonewsthread;
  bool nomailsort;
};

struct SpoolSet {
  DosFile* news;
  DosFile* mail;
  DosFile* index;
  bool mailIsMailbox;
  bool newsIsBare;
};

extern IndexerSettings Indexer;  // the run's settings
extern SpoolSet Spool;
extern GroupTable Groups;
