// The records of a loaded area: the areas, a group's and an article's entry
// and the group flags the reader keeps above the index files' type bits.
// Plain types only; the tables themselves belong to the group store.
#pragma once

#include <cstdint>

enum { AreaNews = 0, AreaFolders = 1, AreaReplies = 2 };

enum {
  GROUP_TEXT_CHANGED = 0x10,   // the group's text file must be compacted
  GROUP_INDEX_CHANGED = 0x20,  // the group's index changed
};

struct GroupEntry {
  char* name;
  char* file;  // file base name; nullptr for reply groups
  int32_t count;
  int32_t first;  // index of the group's first article in the article table
  int flags;
};

struct ArticleEntry {
  char* subject;
  char* author;  // for replies the outgoing file's name
  int flags;
  int64_t offset;
  int64_t length;
};

enum { STORE_MESSAGE_SIZE = 128 };  // message buffers of the load and save steps
