// The replies area: the queued outgoing files of the spool directory as the
// groups "Mail replies", "News replies" and "Sent replies".
#pragma once

enum ReplyKind { REPLIES_MAIL, REPLIES_NEWS, REPLIES_SENT };

int LoadReplies(char* message);
int CountReplies(int kind);
void DeleteAllReplies();
