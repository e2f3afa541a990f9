// The list commands that change the group store. From the group list they act
// on every article of the selected group; from the article list on the
// selected article's run (the article alone, or with threading its neighbours
// of the same thread). Every real change marks the group's index changed and
// the store dirty, so that leaving the area saves it.
#include "reader/reading/listcmds.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/prompt.h"
#include "reader/reading/filing.h"
#include "reader/reading/folders.h"
#include "reader/reading/import.h"
#include "reader/reading/viewer.h"
#include "reader/shell/editor.h"
#include "reader/shell/kill.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/composer.h"
#include "store/headers.h"
#include "store/records.h"

namespace {

const char kWideLine[] = "                                             ";  // 45 blanks widen a box

// The flags an article gets from a marking command.
int MarkedFlags(int flags, int command) {
  switch (command) {
    case LIST_UNREAD: return flags & ~(ARTICLE_READ | ARTICLE_FILED | ARTICLE_DELETED);
    case LIST_DELETE: return flags | ARTICLE_DELETED;
    case LIST_CATCH_UP: return Store.area == AreaNews ? flags | ARTICLE_READ : flags;
    case LIST_DELETE_READ: return (flags & ARTICLE_READ) ? flags | ARTICLE_DELETED : flags;
    default: return flags;
  }
}

// Marks the articles from .. to - 1 of the table (the store notes their group
// changed); true when a flag changed.
bool MarkRange(int32_t from, int32_t to, int command) {
  if (Store.articles == nullptr) return false;
  if (to > Store.articleCount) to = Store.articleCount;
  bool changed = false;
  for (int32_t i = from < 0 ? 0 : from; i < to; i++)
    changed |= SetArticleFlags(i, MarkedFlags(Store.articles[i].flags, command));
  return changed;
}

// Marks every article of the current group.
void MarkCurrentGroup(int command) {
  GroupEntry* group = Store.currentGroup;
  if (group == nullptr || group->count <= 0) return;
  MarkRange(group->first, group->first + group->count, command);
}

int32_t LiveArticles(int32_t from, int32_t to) {
  int32_t n = 0;
  for (int32_t i = from; i < to && i < Store.articleCount; i++)
    if ((Store.articles[i].flags & ARTICLE_DELETED) == 0) n++;
  return n;
}

// The selection moves down one line unless it is on the last line.
void MoveDownOneLine(const ListState* state) {
  if (Cursor.selected < state->count - 1) Cursor.selected++;
}

int Nothing(int* command) {
  *command = LIST_NOTHING;
  return 0;
}

// ---- Group list ------------------------------------------------------------------

// Unread in the folder area touches only the loaded folder: another folder's
// articles are not in memory, and a saved folder holds no read or deleted ones.
bool MarksLoadedArticlesOnly(int command) { return command == LIST_UNREAD && Store.area == AreaFolders; }

int MarkGroup(const ListState* state, int* command) {
  if (state->count <= 0) return Nothing(command);
  if (MarksLoadedArticlesOnly(*command)) {
    if (Store.selectedGroup == Store.loadedFolder) MarkCurrentGroup(*command);
  } else {
    if (OpenGroup() != 0) return RebuildList(command);
    MarkCurrentGroup(*command);
  }
  MoveDownOneLine(state);
  SelectGroup(state->lines[Cursor.selected].item);
  return RebuildList(command);
}

// Files every live article of the selected group into a chosen folder.
int SaveGroup(const ListState* state, int* command) {
  if (state->count <= 0) return Nothing(command);
  if (Store.currentGroup != nullptr && Store.currentGroup->count > 0) {
    if (OpenGroup() != 0) return RebuildList(command);
    const GroupEntry* group = Store.currentGroup;
    int32_t from = group->first, to = group->first + group->count;
    const char* name = nullptr;
    const char* file = nullptr;
    if (LiveArticles(from, to) > 0 && ChooseFolder(nullptr, &name, &file, Store.currentGroup->flags) == 0)
      FileArticles(from, to, name, file);
    ForgetArticle();
  }
  MoveDownOneLine(state);
  SelectGroup(state->lines[Cursor.selected].item);
  return RebuildList(command);
}

// The folder's new name, asked until it is one no folder carries; the
// folder's file name stays.
void RenameFolder() {
  if (Store.currentGroup == nullptr || OpenGroup() != 0) return;  // loaded, so that leaving saves it
  GroupEntry* folder = Store.currentGroup;
  for (;;) {
    char name[FOLDER_NAME_SIZE];
    snprintf(name, sizeof name, "%s", folder->name);
    ShowPromptKeys("Cancel", "OK");
    int r =
        PromptBox("Edit Folder", "New name for folder?|%s|Name: |%s", name, "  OK  | Cancel ", kWideLine, folder->name);
    DrawStandingKeys();
    if (r == -2 || r == 1) return;
    char file[FOLDER_NAME_SIZE] = "";
    if (name[0] == '\0' || !FolderNameFits(name, "Edit Folder")) continue;
    if (FolderFileName(name, file) == 0) continue;  // a folder already has that name
    RenameGroup(Store.selectedGroup, name);
    return;
  }
}

void EditSignature() {
  ShowPromptKeys("Cancel", "Mail", "News");
  int r = PromptBox("Editor", "Which Signature File?", nullptr, "CANCEL[F8]|! Mail [F9]| News [F10]");
  if (r == 1 || r == 2) {
    char path[PATH_SIZE];
    RunEditor(SpoolPath(path, AreaFolders, r == 1 ? PATH_MAIL_SIG : PATH_NEWS_SIG, nullptr));
  }
  DrawStandingKeys();
}

int EditFromGroups(int* command) {
  char path[PATH_SIZE];
  if (Store.area == AreaNews) RunEditor(SpoolPath(path, AreaNews, PATH_SUBSCRIPTION, nullptr));
  if (Store.area == AreaFolders) RenameFolder();
  if (Store.area == AreaReplies) EditSignature();
  return RebuildList(command);
}

int ImportAtArticle(int32_t article, int* command) {
  if (OpenGroup() != 0) return RebuildList(command);
  ImportArticles(Store.selectedGroup, article);
  return RebuildList(command);
}

int MoveFolder(int* command) {
  int32_t g = Store.selectedGroup;
  int32_t other = *command == LIST_MOVE_UP ? g - 1 : g + 1;
  if (Store.area != AreaFolders || g < 0 || other < 0 || other >= Store.groupCount) return Nothing(command);
  if (OpenGroup() != 0) return RebuildList(command);  // loaded, so that leaving saves the new order
  SwapFolders(g, other);
  return RebuildList(command);
}

// A new mail in a mail group, a new post in a news group.
int ComposeInGroup(int* command) {
  bool mail = Store.selectedGroup >= 0 && Store.selectedGroup < Store.groupCount &&
              (Store.groups[Store.selectedGroup].flags & GROUP_MAIL);
  Compose(nullptr, mail ? COMPOSE_NEW_MAIL : COMPOSE_NEW_NEWS, Store.area == AreaReplies);
  return RebuildList(command);
}

int GroupListCommand(const ListState* state, int* command) {
  switch (*command) {
    case LIST_UNREAD:
    case LIST_DELETE:
    case LIST_CATCH_UP:
    case LIST_DELETE_READ: return MarkGroup(state, command);
    case LIST_REPLY: return ComposeInGroup(command);
    case LIST_SAVE: return SaveGroup(state, command);
    case LIST_EDIT: return EditFromGroups(command);
    case LIST_IMPORT: return ImportAtArticle(-1, command);
    case LIST_MOVE_UP:
    case LIST_MOVE_DOWN: return MoveFolder(command);
    default: break;  // kill entries are made from the article list only
  }
  return Nothing(command);
}

// ---- Article list ----------------------------------------------------------------

bool SameThread(const ArticleEntry& a, const ArticleEntry& b) {
  return SubjectCompare(TextOrEmpty(a.subject), TextOrEmpty(b.subject)) == 0;
}

// The current article's run, from .. to - 1: the article alone, or with
// threading every neighbour either side that belongs to its thread.
void CurrentRun(int32_t* from, int32_t* to) {
  const GroupEntry* group = Store.currentGroup;
  const ArticleEntry& current = Store.articles[Store.currentArticleIndex];
  int32_t end = group->first + group->count;
  if (end > Store.articleCount) end = Store.articleCount;
  *from = Store.currentArticleIndex;
  *to = *from + 1;
  if (!Settings.thread) return;
  while (*from > group->first && SameThread(current, Store.articles[*from - 1])) --*from;
  while (*to < end && SameThread(current, Store.articles[*to])) ++*to;
}

// After marking: one line down; a change rebuilds the list at the remembered
// selection, otherwise only the bar moves.
int AfterArticleMark(const ListState* state, int* command, bool changed) {
  MoveDownOneLine(state);
  if (changed) {
    ForgetArticle();
    return RebuildList(command);
  }
  *command = Cursor.selected > Cursor.lastVisible ? LIST_SCROLL_UP : LIST_MOVE_BAR;
  return 0;
}

int MarkRun(const ListState* state, int* command) {
  if (state->count <= 0 || Store.currentArticle == nullptr || Store.currentGroup == nullptr) return Nothing(command);
  int32_t from = 0, to = 0;
  CurrentRun(&from, &to);
  bool changed = MarkRange(from, to, *command);
  return AfterArticleMark(state, command, changed);
}

// Catch up leaves for the group list with the next group selected.
int CatchUpAndLeave(int* command) {
  MarkCurrentGroup(LIST_CATCH_UP);
  SelectGroup(Store.selectedGroup + 1);  // fails harmlessly on the last group
  *command = LIST_LEAVE;
  return -1;
}

int KillFromList(const ListState* state, int* command) {
  if (state->count <= 0 || Store.currentArticle == nullptr || Store.currentGroup == nullptr) return Nothing(command);
  // The matching articles are deleted even when the line could not be added.
  AddKillEntry(*command == LIST_KILL_SUBJECT);
  NoteGroupChanged(Store.currentGroup);
  return AfterArticleMark(state, command, true);
}

// The run a save files: the current article and, with threading, the
// articles after it up to the first of another thread.
int32_t SaveRunEnd() {
  const GroupEntry* group = Store.currentGroup;
  const ArticleEntry& current = Store.articles[Store.currentArticleIndex];
  int32_t end = group->first + group->count;
  if (end > Store.articleCount) end = Store.articleCount;
  int32_t to = Store.currentArticleIndex + 1;
  while (Settings.thread && to < end && SameThread(current, Store.articles[to])) to++;
  return to;
}

int SaveRun(const ListState* state, int* command) {
  if (state->count <= 0 || Store.currentArticle == nullptr || Store.currentGroup == nullptr) return Nothing(command);
  int32_t from = Store.currentArticleIndex, to = SaveRunEnd();
  const char* name = nullptr;
  const char* file = nullptr;
  long filed = 0;
  if (LiveArticles(from, to) > 0 && ChooseFolder(nullptr, &name, &file, Store.currentGroup->flags) == 0)
    filed = FileArticles(from, to, name, file);
  CloseGroupText();
  return AfterArticleMark(state, command, filed > 0);
}

int EditArticle(int* command) {
  if (Store.currentArticle == nullptr) return RebuildList(command);
  if (Store.area == AreaReplies) {
    char path[PATH_SIZE];
    CloseGroupText();
    RunEditor(SpoolPath(path, AreaReplies, PATH_TEXT, Store.currentArticle->author));
  } else if (Store.area == AreaFolders) {
    EditFolderArticle(false);
  }
  return RebuildList(command);
}

int MoveArticle(int* command) {
  if (MoveCurrentArticle(*command == LIST_MOVE_UP) != 0) return Nothing(command);
  return RebuildList(command);
}

// A reply by mail in a mail group, a follow-up in a news group, with the
// current article's whole text loaded as the source.
int ComposeReply(int* command) {
  if (Store.currentArticle == nullptr || Store.currentGroup == nullptr) return Nothing(command);
  if (LoadArticleText(0, 2) == 0) {
    bool mail = Store.currentGroup->flags & GROUP_MAIL;
    Compose(ArticleText, mail ? COMPOSE_REPLY_MAIL : COMPOSE_REPLY_NEWS, CurrentArticleIsOwn());
  }
  FreeArticleText();
  return RebuildList(command);
}

int ArticleListCommand(const ListState* state, int* command) {
  switch (*command) {
    case LIST_UNREAD:
    case LIST_DELETE: return MarkRun(state, command);
    case LIST_CATCH_UP: return CatchUpAndLeave(command);
    case LIST_KILL_AUTHOR:
    case LIST_KILL_SUBJECT: return KillFromList(state, command);
    case LIST_REPLY: return ComposeReply(command);
    case LIST_SAVE: return SaveRun(state, command);
    case LIST_EDIT: return EditArticle(command);
    case LIST_IMPORT: return ImportAtArticle(Store.currentArticleIndex, command);
    case LIST_MOVE_UP:
    case LIST_MOVE_DOWN: return MoveArticle(command);
    default: break;  // delete read is a group list command
  }
  return Nothing(command);
}

}  // namespace

bool IsStoreCommand(int command) {
  switch (command) {
    case LIST_KILL_AUTHOR:
    case LIST_KILL_SUBJECT:
    case LIST_UNREAD:
    case LIST_REPLY:
    case LIST_SAVE:
    case LIST_DELETE:
    case LIST_EDIT:
    case LIST_IMPORT:
    case LIST_CATCH_UP:
    case LIST_MOVE_UP:
    case LIST_MOVE_DOWN:
    case LIST_DELETE_READ: return true;
    default: return false;
  }
}

int ListStoreCommand(ListState* state, int* command) {
  if (Cursor.kind == KIND_GROUPS) return GroupListCommand(state, command);
  if (Cursor.kind == KIND_ARTICLES) return ArticleListCommand(state, command);
  return Nothing(command);
}
