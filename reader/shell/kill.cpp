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
#include "store/headers.h"
#include "store/replace.h"

namespace {

enum { KILL_TEXT_SIZE = 256, KILL_OFFER_LENGTH = 40 };
const char kWideLine[] = "                                             ";  // 45 blanks widen the box

// Copies the action file at path, if there is one, to out; *endsInsideALine
// when its last byte is not a line end, so that a new line must first end
// the user's last one. 0 or -1.
int CopyActions(const char* path, DosFile* out, bool* endsInsideALine) {
  *endsInsideALine = false;
  if (!DosIsFile(path)) return 0;  // a missing action file is created
  DosFile* in = DosOpen(path, "rb");
  if (in == nullptr) return -1;
  int64_t length = DosFileLength(in);
  int last = EOF;
  if (length > 0 && DosSeek(in, -1, SEEK_END) == 0) last = DosGetc(in);
  int64_t copied = -1;
  int r = -1;
  if (length >= 0 && (length == 0 || last != EOF) && DosSeek(in, 0, SEEK_SET) == 0)
    r = CopyArticle(in, out, length, nullptr, &copied);
  if (copied != length || DosError(in)) r = -1;
  DosClose(in);
  *endsInsideALine = last != EOF && last != '\n';
  return r;
}

void ShowAppendError(const char* path) {
  ShowPromptKeys(nullptr, "OK");
  PromptBox("Act File Error", "|Cannot %s file:||%s|", nullptr, "  OK  ", "append to", path);
  DrawStandingKeys();
}

// The action file is written anew beside the old one ("incoming.xrk", which
// the next load of the news area removes when a stop leaves it) and takes its
// name whole, so that a failure leaves the old file as it was and the file
// never ends in a piece of a rule.
int AppendKillLine(bool bySubject, const char* text) {
  char path[PATH_SIZE], temp[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_ACTION, nullptr);
  SpoolPath(temp, AreaNews, PATH_ACTION_WORKING, nullptr);
  ReplacementFile file = {};
  bool endLineFirst = false;
  bool written = path[0] != '\0' && temp[0] != '\0' && BeginReplacement(&file, path, temp) == 0;
  if (written && CopyActions(path, file.file, &endLineFirst) != 0) written = false;
  if (written) {
    if (endLineFirst) DosPuts("\r\n", file.file);
    DosPrintf(file.file, "K=%c%s\r\n", bySubject ? 'S' : 'F', text);
    written = FinishReplacement(&file) == 0 && CommitReplacement(&file) == 0;
  }
  if (!written) {
    AbandonReplacement(&file);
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
