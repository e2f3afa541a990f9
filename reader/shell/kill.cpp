// Kill entries: AddKillEntry marks the matching articles of the news area
// deleted, then offers the text (cut to 40 characters, editable) as a
// "K=S" or "K=F" line for the action file incoming.act.
#include "reader/shell/kill.h"

#include <cstdio>
#include <cstring>

#include "kit/dos.h"
#include "kit/screen/prompt.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"

namespace {

enum { KILL_TEXT_SIZE = 256, KILL_OFFER_LENGTH = 40 };
const char kWideLine[] = "                                             ";  // 45 blanks widen the box

// True when the file exists, is not empty and its last byte is not a line end,
// so that an appended line must first end the user's last one.
bool EndsInsideALine(const char* path) {
  DosFile* file = DosOpen(path, "rb");
  if (file == nullptr) return false;
  int last = EOF;
  if (DosFileLength(file) > 0 && DosSeek(file, -1, SEEK_END) == 0) last = DosGetc(file);
  DosClose(file);
  return last != EOF && last != '\n';
}

void ShowAppendError(const char* path) {
  ShowPromptKeys(nullptr, "OK");
  PromptBox("Act File Error", "|Cannot %s file:||%s|", nullptr, "  OK  ", "append to", path);
  DrawStandingKeys();
}

// A line that could not be appended whole is taken off again, so that the
// action file never ends in a piece of a rule.
int AppendKillLine(bool bySubject, const char* text) {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_ACTION, nullptr);
  bool endLineFirst = path[0] != '\0' && EndsInsideALine(path);
  int64_t oldSize = path[0] != '\0' ? DosPathSize(path) : -1;
  DosFile* file = path[0] != '\0' ? DosOpen(path, "at") : nullptr;
  if (file == nullptr) {
    ShowAppendError(path);
    return -1;
  }
  if (endLineFirst) DosPuts("\n", file);
  DosPrintf(file, "K=%c%s\n", bySubject ? 'S' : 'F', text);
  if (DosClose(file) != 0) {
    if (oldSize >= 0)
      DosTruncate(path, oldSize);
    else
      DosRemove(path);
    ShowAppendError(path);
    return -1;
  }
  return 0;
}

}  // namespace

int AddKillEntry(bool bySubject) {
  const ArticleEntry* article = Store.currentArticle;
  const char* field = article ? (bySubject ? article->subject : article->author) : nullptr;
  char text[KILL_TEXT_SIZE];
  snprintf(text, sizeof text, "%s", field ? field : "");
  if (text[0] != '\0') KillMatching(text, bySubject);
  if (strlen(text) > KILL_OFFER_LENGTH) text[KILL_OFFER_LENGTH] = '\0';
  ShowPromptKeys("Cancel", "OK");
  int r = PromptBox("Kill Article", "Add kill entry to act file?|%s|%s|%s", text, "  OK  | Cancel ", kWideLine,
                    bySubject ? "Subject: " : "From: ", text);
  DrawStandingKeys();
  if (r == -2 || r == 1) return 0;
  return AppendKillLine(bySubject, text);
}
