// The list commands that change the group store. From the group list they act
// on every article of the selected group; from the article list on the
// selected article's run (the article alone, or with threading its neighbours
// of the same thread). Every real change marks the group's index changed and
// the store dirty, so that leaving the area saves it.
#include "reader/reading/listcmds.h"

#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "store/headers.h"
#include "store/records.h"

namespace {

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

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

// Marks the articles from .. to - 1 of the table; true when a flag changed.
bool MarkRange(int32_t from, int32_t to, int command) {
  if (Store.articles == nullptr) return false;
  if (to > Store.articleCount) to = Store.articleCount;
  bool changed = false;
  for (int32_t i = from < 0 ? 0 : from; i < to; i++) {
    int before = Store.articles[i].flags;
    Store.articles[i].flags = MarkedFlags(before, command);
    changed |= Store.articles[i].flags != before;
  }
  return changed;
}

void NoteChange(GroupEntry* group) {
  group->flags |= GROUP_INDEX_CHANGED;
  Store.dirty = true;
}

// Marks every article of the current group.
void MarkCurrentGroup(int command) {
  GroupEntry* group = Store.currentGroup;
  if (group == nullptr || group->count <= 0) return;
  if (MarkRange(group->first, group->first + group->count, command)) NoteChange(group);
}

// The selection moves down one line unless it is on the last line.
void MoveDownOneLine(const ListState* state) {
  if (Cursor.selected < state->count - 1) Cursor.selected++;
}

int Rebuild(int* command) {
  *command = LIST_REBUILD;
  return -2;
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
    if (OpenGroup() != 0) return Rebuild(command);
    MarkCurrentGroup(*command);
  }
  MoveDownOneLine(state);
  SelectGroup(state->lines[Cursor.selected].item);
  return Rebuild(command);
}

int GroupListCommand(const ListState* state, int* command) {
  switch (*command) {
    case LIST_UNREAD: case LIST_DELETE: case LIST_CATCH_UP: case LIST_DELETE_READ:
      return MarkGroup(state, command);
    case LIST_REPLY: break;      // Compose writes a new mail or post to the selected group here
    case LIST_SAVE: break;       // ChooseFolder and FileArticle file the group's articles here
    case LIST_EDIT: break;       // the subscription file, folder name or signature is edited here
    case LIST_IMPORT: break;     // ImportArticles(current group, -1) runs here
    case LIST_MOVE_UP: case LIST_MOVE_DOWN: break;  // folders are reordered here
    default: break;              // kill entries are made from the article list only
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
    Store.currentArticle = nullptr;
    Store.currentArticleIndex = -1;
    return Rebuild(command);
  }
  *command = Cursor.selected > Cursor.lastVisible ? LIST_SCROLL_UP : LIST_MOVE_BAR;
  return 0;
}

int MarkRun(const ListState* state, int* command) {
  if (state->count <= 0 || Store.currentArticle == nullptr || Store.currentGroup == nullptr) return Nothing(command);
  int32_t from = 0, to = 0;
  CurrentRun(&from, &to);
  bool changed = MarkRange(from, to, *command);
  if (changed) NoteChange(Store.currentGroup);
  return AfterArticleMark(state, command, changed);
}

// Catch up leaves for the group list with the next group selected.
int CatchUpAndLeave(int* command) {
  MarkCurrentGroup(LIST_CATCH_UP);
  SelectGroup(Store.selectedGroup + 1);  // fails harmlessly on the last group
  *command = LIST_LEAVE;
  return -1;
}

int ArticleListCommand(const ListState* state, int* command) {
  switch (*command) {
    case LIST_UNREAD: case LIST_DELETE: return MarkRun(state, command);
    case LIST_CATCH_UP: return CatchUpAndLeave(command);
    case LIST_KILL_AUTHOR: case LIST_KILL_SUBJECT: break;  // AddKillEntry marks the matching articles here
    case LIST_REPLY: break;      // Compose replies to the current article here
    case LIST_SAVE: break;       // ChooseFolder and FileArticle file the current run here
    case LIST_EDIT: break;       // the current reply or folder article is edited here
    case LIST_IMPORT: break;     // ImportArticles(current group, current article) runs here
    case LIST_MOVE_UP: case LIST_MOVE_DOWN: break;  // folder articles are reordered here
    default: break;              // delete read is a group list command
  }
  return Nothing(command);
}

}  // namespace

bool IsStoreCommand(int command) {
  switch (command) {
    case LIST_KILL_AUTHOR: case LIST_KILL_SUBJECT: case LIST_UNREAD: case LIST_REPLY: case LIST_SAVE:
    case LIST_DELETE: case LIST_EDIT: case LIST_IMPORT: case LIST_CATCH_UP: case LIST_MOVE_UP:
    case LIST_MOVE_DOWN: case LIST_DELETE_READ:
      return true;
    default: return false;
  }
}

int ListStoreCommand(ListState* state, int* command) {
  if (Cursor.kind == KIND_GROUPS) return GroupListCommand(state, command);
  if (Cursor.kind == KIND_ARTICLES) return ArticleListCommand(state, command);
  return Nothing(command);
}
