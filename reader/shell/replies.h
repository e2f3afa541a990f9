// The replies area: the queued outgoing files of the spool directory as the
// groups "Mail replies", "News replies" and "Sent replies".
#pragma once

#include <cstdint>

#include "reader/shell/entries.h"

enum ReplyKind { REPLIES_MAIL, REPLIES_NEWS, REPLIES_SENT };

// The replies area's group and article tables as LoadReplies builds them,
// handed to the group store, which owns them from then on.
struct ReplyTables {
  GroupEntry* groups;
  int32_t groupCount;
  int32_t groupCapacity;
  ArticleEntry* articles;
  int32_t articleCount;
  int32_t articleCapacity;
};

// 0 with the tables filled, or -2 with message set and nothing allocated
// when there are no replies.
int LoadReplies(ReplyTables* tables, char* message);
int CountReplies(int kind);  // the files of one ReplyKind
void DeleteAllReplies();
