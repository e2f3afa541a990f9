// The group store's save: on leaving an area, deleted articles are dropped
// from the text files and the index files are rewritten.
//
// Saving never rewrites a file in place. Every new file is first written in
// full to a temporary file, committed to disk and closed; only when all of
// them are ready are they put in place, in an order chosen so that a crash
// between two replacements leaves a state the next run can recognise:
//   mail text, article index, group index, (old news index removed), news
//   text, news index.
// The indexer reads the news text together with the news index, so the two
// are never left as an old/new pair: in between the news index is missing,
// which the indexer refuses and the reader writes again at its next save.
// Each article's place is checked before it is copied; a text file that no
// longer matches its index, or holds articles the index does not know yet, is
// left as it is.
//
// Sections: plan, compaction, index files, commit, apply.

#include "reader/shell/store.h"

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "reader/shell/settings.h"
#include "reader/shell/store_internal.h"
#include "reader/shell/utils.h"
#include "store/headers.h"
#include "store/records.h"

namespace {

const size_t COPY_BUFFER_SIZE = 60 * 1024;  // bytes moved per read during compaction

// One text file of the area and what the save does with it.
struct TextPlan {
  int kind;                // PATH_MAIL_TEXT, PATH_NEWS_TEXT or PATH_TEXT
  int32_t groupBegin;      // its groups
  int32_t groupEnd;
  bool compact;            // deleted articles are dropped from it
  bool kept;               // it does not match its index: left as it is
  long copied;             // articles in the new text
  char path[PATH_SIZE];
  char temporary[PATH_SIZE];
};

struct SavePlan {
  TextPlan texts[2];       // AreaNews: mail, news; AreaFolders: the folder's text in [1]
  int64_t* newOffsets;     // per article; -1 for an article dropped by the save
  int32_t* newCounts;      // per group
  bool writeArticleIndex;
  bool writeGroupIndex;
  bool writeNewsIndex;
  long records;
  long groupLines;
  long newsLines;
  int64_t* groupStarts;    // per group: where a news text that does not match its
                           // index has the group's first article (-1: not found)
  bool rescueNewsIndex;    // the news index comes from groupStarts
  char articleIndex[PATH_SIZE];
  char articleTemporary[PATH_SIZE];
  char groupIndex[PATH_SIZE];
  char groupTemporary[PATH_SIZE];
  char newsIndex[PATH_SIZE];
  char newsTemporary[PATH_SIZE];
  char notice[STORE_MESSAGE_SIZE];  // a text file left alone, shown after the save
  unsigned char* buffer;
};

int TextIndexOfGroup(const SavePlan* plan, int32_t g)
{
  return Store.area == AreaFolders || g >= plan->texts[0].groupEnd ? 1 : 0;
}

TextPlan* TextOfGroup(SavePlan* plan, int32_t g) { return &plan->texts[TextIndexOfGroup(plan, g)]; }

void NoteOnce(SavePlan* plan, const char* format, const char* name)
{
  if (plan->notice[0] == '\0') SetMessage(plan->notice, format, name);
}

// Deleted articles mark their text for compaction, and so does a text whose
// articles were reordered or edited; with delreadnews read news articles are
// deleted first.
void MarkDeleted(SavePlan* plan)
{
  int32_t begin, end;
  GroupRange(&begin, &end);
  for (int32_t g = begin; g < end; g++) {
    GroupEntry* group = &Store.groups[g];
    // Reordered or edited folder articles: the text is written in the new order.
    if (group->flags & GROUP_TEXT_CHANGED) TextOfGroup(plan, g)->compact = true;
    for (int32_t i = group->first; i < group->first + group->count; i++) {
      ArticleEntry* a = &Store.articles[i];
      bool readNews = Store.area == AreaNews && Settings.delreadnews && (group->flags & GROUP_NEWS) != 0 &&
                      (a->flags & ARTICLE_READ) != 0;
      if (readNews && !IsDeleted(a)) {
        a->flags |= ARTICLE_DELETED;
        group->flags |= GROUP_INDEX_CHANGED;
      }
      if (IsDeleted(a)) {
        group->flags |= GROUP_TEXT_CHANGED;
        TextOfGroup(plan, g)->compact = true;
      }
    }
  }
}

void PlanTexts(SavePlan* plan)
{
  int32_t begin, end;
  GroupRange(&begin, &end);
  if (Store.area == AreaNews) {
    int32_t mailEnd = MailGroupEnd();
    plan->texts[0] = TextPlan{PATH_MAIL_TEXT, 0, mailEnd, false, false, 0, "", ""};
    plan->texts[1] = TextPlan{PATH_NEWS_TEXT, mailEnd, end, false, false, 0, "", ""};
  } else {
    plan->texts[0] = TextPlan{PATH_TEXT, 0, 0, false, false, 0, "", ""};
    plan->texts[1] = TextPlan{PATH_TEXT, begin, end, false, false, 0, "", ""};
  }
  for (TextPlan& text : plan->texts) SpoolPath(text.path, Store.area, text.kind);
}

// Does the text hold exactly the indexed articles? 0 yes; 1 an article is not
// where the index says; 2 the file holds bytes after the last indexed article.
int VerifyText(DosFile* file, int64_t size, int format, const TextPlan* text, bool deletedOnly)
{
  int64_t end = 0;
  for (int32_t g = text->groupBegin; g < text->groupEnd; g++) {
    const GroupEntry* group = &Store.groups[g];
    for (int32_t i = group->first; i < group->first + group->count; i++) {
      const ArticleEntry* a = &Store.articles[i];
      if (a->offset < 0 || a->length < 1 || a->offset > size || a->length > size - a->offset) return 1;
      if (a->offset + a->length > end) end = a->offset + a->length;
      if ((!deletedOnly || IsDeleted(a)) && !PlaceLooksRight(file, size, format, a))
        return 1;
    }
  }
  if (format == TEXT_SEPARATED && end > 0) end += SEPARATOR_LENGTH;
  if (end > size) return 1;
  return end < size ? 2 : 0;
}

// Copies length bytes from in's position to out. 0, -1 (read short or failed)
// or -2 (write failed).
int CopyBytes(DosFile* in, DosFile* out, int64_t length, unsigned char* buffer)
{
  while (length > 0) {
    size_t want = length < static_cast<int64_t>(COPY_BUFFER_SIZE) ? static_cast<size_t>(length) : COPY_BUFFER_SIZE;
    size_t got = DosRead(buffer, want, in);
    if (got != want) return -1;
    if (DosWrite(buffer, got, out) != got) return -2;
    length -= static_cast<int64_t>(got);
  }
  return 0;
}

// Leaves a text file that does not match its index as it is (verdict as
// VerifyText gives it) and says so after the save.
void KeepText(SavePlan* plan, TextPlan* text, int verdict)
{
  text->compact = false;
  text->kept = true;
  if (Store.area == AreaNews) {
    NoteOnce(plan, verdict == 2 ? "%s holds articles not yet indexed: run TVKIX (it was not compacted)"
                                : "%s does not match its index: run TVKIX",
             FileName(text->path));
  } else {
    NoteOnce(plan, verdict == 2 ? "%s holds more than its index lists: it was not compacted"
                                : "%s does not match its index: it was not compacted",
             FileName(text->path));
  }
}

// Writes the kept articles of text, each between two separator lines, into
// its temporary file. 0, 1 (the file does not match: kept), -1 (failure).
int CopyKeptArticles(SavePlan* plan, TextPlan* text, DosFile* in, int64_t size, int format, char* message)
{
  DosFile* out = OpenSpoolFile(Store.area, PATH_TEMPORARY, OPEN_WRITE_BINARY, text->temporary, message);
  if (out == nullptr) return -1;
  int64_t position = 0;
  int r = 0;
  for (int32_t g = text->groupBegin; g < text->groupEnd && r == 0; g++) {
    const GroupEntry* group = &Store.groups[g];
    for (int32_t i = group->first; i < group->first + group->count && r == 0; i++) {
      const ArticleEntry* a = &Store.articles[i];
      if (i % 10 == 0) ProgressAdvance(i);
      if (IsDeleted(a)) continue;
      if (!PlaceLooksRight(in, size, format, a) || DosSeek(in, a->offset, SEEK_SET) != 0) {
        r = 1;
        break;
      }
      DosWrite(kSeparator, SEPARATOR_LENGTH, out);
      plan->newOffsets[i] = position + SEPARATOR_LENGTH;
      int copy = CopyBytes(in, out, a->length, plan->buffer);
      DosWrite(kSeparator, SEPARATOR_LENGTH, out);
      position += a->length + 2 * SEPARATOR_LENGTH;
      text->copied++;
      if (copy == -1) {
        SetMessage(message, "Error reading from %s!", text->path);
        r = -1;
      } else if (copy == -2 || DosError(out)) {
        SetMessage(message, "Error writing to %s!", text->temporary);
        r = -1;
      }
    }
  }
  int committed = r == 0 ? DosCommit(out) : 0;
  if ((DosClose(out) != 0 || committed != 0) && r == 0) {
    SetMessage(message, "Error writing to %s!", text->temporary);
    r = -1;
  }
  if (r != 0) {
    DosRemove(text->temporary);
    text->temporary[0] = '\0';
  }
  return r;
}

// Compacts one text file into a temporary file. 0 (done, or left as it is
// with a notice) or -1 (failure, message set).
int CompactText(SavePlan* plan, TextPlan* text, char* message)
{
  DosFile* in = DosOpen(text->path, "rb");
  if (in == nullptr) {
    SetMessage(message, "Error reading from %s!", text->path);
    return -1;
  }
  int64_t size = DosFileLength(in);
  int format = TextFormatOf(in, text->kind);
  int verdict = size < 0 ? -1 : VerifyText(in, size, format, text, true);
  int r = 0;
  if (verdict == 1 || verdict == 2) {
    KeepText(plan, text, verdict);
  } else if (verdict < 0) {
    SetMessage(message, "Error reading from %s!", text->path);
    r = -1;
  } else {
    bool anyKept = false;
    for (int32_t g = text->groupBegin; g < text->groupEnd && !anyKept; g++)
      for (int32_t i = Store.groups[g].first; i < Store.groups[g].first + Store.groups[g].count; i++)
        if (!IsDeleted(&Store.articles[i])) anyKept = true;
    if (anyKept) r = CopyKeptArticles(plan, text, in, size, format, message);
    if (r == 1) {
      KeepText(plan, text, 1);
      r = 0;
    }
  }
  if (DosClose(in) != 0 && r == 0) {
    SetMessage(message, "Error reading from %s!", text->path);
    r = -1;
  }
  return r;
}

int CompactStore(SavePlan* plan, char* message)
{
  char title[PATH_SIZE + 16] = "Compacting  ...";
  if (Store.area == AreaFolders) snprintf(title, sizeof title, "Compacting %s ...", Store.groups[Store.loadedFolder].name);
  ProgressBegin(title, Store.articleCount - 1);
  int r = 0;
  for (TextPlan& text : plan->texts)
    if (r == 0 && text.compact) r = CompactText(plan, &text, message);
  ProgressEnd();
  return r;
}

// The offset a record of article i gets in the new index (-1: dropped).
int64_t RecordOffset(const SavePlan* plan, int32_t g, int32_t i)
{
  const ArticleEntry* a = &Store.articles[i];
  const TextPlan* text = &plan->texts[TextIndexOfGroup(plan, g)];
  if (!text->compact) return a->offset;
  return IsDeleted(a) ? -1 : plan->newOffsets[i];
}

// Counts what each group keeps, and decides which index files change.
void PlanRecords(SavePlan* plan)
{
  int32_t begin, end;
  GroupRange(&begin, &end);
  plan->records = 0;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    GroupEntry* group = &Store.groups[g];
    plan->newCounts[g] = group->count;
    if (g < begin || g >= end) continue;
    int32_t kept = 0;
    for (int32_t i = group->first; i < group->first + group->count; i++)
      if (RecordOffset(plan, g, i) >= 0) kept++;
    plan->newCounts[g] = kept;
    plan->records += kept;
  }
  plan->groupLines = 0;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    if (plan->newCounts[g] > 0) plan->groupLines++;
    if (plan->newCounts[g] != Store.groups[g].count) plan->writeGroupIndex = true;
  }
}

int FinishTemporary(DosFile* out, char* temporary, char* message)
{
  int committed = DosCommit(out);
  if (DosClose(out) != 0 || committed != 0) {
    DosRemove(temporary);
    SetMessage(message, "Error writing to %s!", temporary);
    temporary[0] = '\0';
    return -1;
  }
  return 0;
}

int SaveArticleIndex(SavePlan* plan, char* message)
{
  if (!plan->writeArticleIndex || plan->records == 0) return 0;
  DosFile* out = OpenSpoolFile(Store.area, PATH_TEMPORARY, OPEN_WRITE_BINARY, plan->articleTemporary, message);
  if (out == nullptr) return -1;
  int32_t begin, end;
  GroupRange(&begin, &end);
  char title[PATH_SIZE + 16] = "Saving ...";
  if (Store.area == AreaFolders) snprintf(title, sizeof title, "Saving %s ...", Store.groups[begin].name);
  ProgressBegin(title, Store.articleCount - 1);
  for (int32_t g = begin; g < end; g++) {
    const GroupEntry* group = &Store.groups[g];
    for (int32_t i = group->first; i < group->first + group->count; i++) {
      const ArticleEntry* a = &Store.articles[i];
      int64_t offset = RecordOffset(plan, g, i);
      // A folder keeps only the own-message bit: who wrote an article, not how it was read.
      int flags = Store.area == AreaNews ? a->flags : a->flags & ARTICLE_OWN;
      if (offset >= 0) WriteArticleRecord(out, a->subject, a->author, a->length, flags, offset);
      if (i % 10 == 0) ProgressAdvance(i);
    }
  }
  ProgressEnd();
  return FinishTemporary(out, plan->articleTemporary, message);
}

// incoming.idx: "N %08ld %s" for every news group that keeps an article.
int SaveNewsIndex(SavePlan* plan, char* message)
{
  if (!plan->writeNewsIndex || plan->records == 0) return 0;
  DosFile* out = OpenSpoolFile(AreaNews, PATH_TEMPORARY, OPEN_WRITE_TEXT, plan->newsTemporary, message);
  if (out == nullptr) return -1;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    const GroupEntry* group = &Store.groups[g];
    if ((group->flags & GROUP_NEWS) == 0) continue;
    int64_t offset = plan->rescueNewsIndex ? plan->groupStarts[g] : -1;
    for (int32_t i = group->first; i < group->first + group->count && !plan->rescueNewsIndex; i++) {
      if ((offset = RecordOffset(plan, g, i)) >= 0) break;
    }
    if (offset < 0) continue;
    DosPrintf(out, "N %08lld %s\n", static_cast<long long>(offset), group->name);
    plan->newsLines++;
  }
  return FinishTemporary(out, plan->newsTemporary, message);
}

int SaveGroupIndex(SavePlan* plan, char* message)
{
  if (!plan->writeGroupIndex || plan->groupLines == 0) return 0;
  ProgressBegin("Saving ...", Store.groupCount - 1);
  DosFile* out = OpenSpoolFile(Store.area, PATH_TEMPORARY, OPEN_WRITE_BINARY, plan->groupTemporary, message);
  if (out == nullptr) {
    ProgressEnd();
    return -1;
  }
  WriteGroupCount(out, plan->groupLines);
  int r = 0;
  for (int32_t g = 0; g < Store.groupCount && r == 0; g++) {
    const GroupEntry* group = &Store.groups[g];
    if (plan->newCounts[g] > 0) r = WriteGroupLine(out, plan->newCounts[g], group->flags, group->name, group->file);
    if (g % 10 == 0) ProgressAdvance(g);
  }
  ProgressEnd();
  if (r != 0) {
    DosClose(out);
    DosRemove(plan->groupTemporary);
    plan->groupTemporary[0] = '\0';
    SetMessage(message, "Error writing to %s!", plan->groupIndex);
    return -1;
  }
  return FinishTemporary(out, plan->groupTemporary, message);
}

// The counts must fit the group index's five-digit fields.
int CheckCounts(const SavePlan* plan, char* message)
{
  for (int32_t g = 0; g < Store.groupCount; g++) {
    if (plan->newCounts[g] > MAX_GROUP_COUNT) {
      SetMessage(message, "Group %s has more than 99999 articles: not saved", Store.groups[g].name);
      return -1;
    }
  }
  return 0;
}

void RemoveTemporaries(SavePlan* plan)
{
  char* temporaries[] = {plan->texts[0].temporary, plan->texts[1].temporary, plan->articleTemporary,
                         plan->groupTemporary, plan->newsTemporary};
  for (char* temporary : temporaries) {
    if (temporary[0] != '\0' && DosIsFile(temporary)) DosRemove(temporary);
    temporary[0] = '\0';
  }
}

int ReplaceStep(const char* target, char* temporary, long count, char* message)
{
  int r = ReplaceFile(target, temporary, count);
  temporary[0] = '\0';
  if (r != 0) SetMessage(message, "Error writing to %s!", target);
  return r;
}

bool TextChanges(const TextPlan* text) { return text->compact && !text->kept; }

// Puts the new files in place in the order the file comment explains.
int CommitSave(SavePlan* plan, char* message)
{
  TextPlan* mail = &plan->texts[0];
  TextPlan* news = &plan->texts[1];
  if (TextChanges(mail) && ReplaceStep(mail->path, mail->temporary, mail->copied, message) != 0) return -1;
  if (plan->writeArticleIndex &&
      ReplaceStep(plan->articleIndex, plan->articleTemporary, plan->records, message) != 0)
    return -1;
  if (plan->writeGroupIndex && ReplaceStep(plan->groupIndex, plan->groupTemporary, plan->groupLines, message) != 0)
    return -1;
  if (TextChanges(news)) {
    char none[1] = "";
    if (plan->writeNewsIndex && ReplaceStep(plan->newsIndex, none, 0, message) != 0) return -1;
    if (ReplaceStep(news->path, news->temporary, news->copied, message) != 0) return -1;
  }
  if (plan->writeNewsIndex &&
      ReplaceStep(plan->newsIndex, plan->newsTemporary, plan->records > 0 ? 1 : 0, message) != 0)
    return -1;
  return 0;
}

// The tables follow the files: dropped articles leave, offsets and counts
// become the new ones.
void ApplySave(SavePlan* plan)
{
  int32_t begin, end;
  GroupRange(&begin, &end);
  int32_t write = begin < end ? Store.groups[begin].first : 0;
  for (int32_t g = begin; g < end; g++) {
    GroupEntry* group = &Store.groups[g];
    int32_t first = write;
    for (int32_t i = group->first; i < group->first + group->count; i++) {
      int64_t offset = RecordOffset(plan, g, i);
      if (offset < 0) {
        FreePooledText(Store.articles[i].subject);
        FreePooledText(Store.articles[i].author);
        continue;
      }
      Store.articles[write] = Store.articles[i];
      Store.articles[write].offset = offset;
      write++;
    }
    group->first = first;
    group->count = write - first;
    group->flags &= ~(GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED);
  }
  Store.articleCount = write;
  Store.currentArticle = nullptr;
  Store.currentArticleIndex = -1;
}

bool NewsIndexMissing()
{
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_NEWS_INDEX);
  return !DosIsFile(path);
}

// A separator line of the news text begins at position: the articles
// between an opening and a closing one are matched against each news group's
// first indexed article (same length and subject).
void NoteSeparator(SavePlan* plan, DosFile* in, int64_t position, int64_t* open)
{
  if (*open < 0) {
    *open = position + SEPARATOR_LENGTH;
    return;
  }
  int64_t start = *open, length = position - start;
  *open = -1;
  const TextPlan* news = &plan->texts[1];
  for (int32_t g = news->groupBegin; g < news->groupEnd; g++) {
    const GroupEntry* group = &Store.groups[g];
    if (plan->groupStarts[g] >= 0 || group->count == 0 || Store.articles[group->first].length != length) continue;
    char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
    int64_t back = DosTell(in);
    if (DosSeek(in, start, SEEK_SET) != 0) return;
    ReadHeaders(in, subject, author, false, length);
    DosSeek(in, back, SEEK_SET);
    if (strncmp(subject, Store.articles[group->first].subject, HEADER_TEXT_SIZE - 1) == 0) plan->groupStarts[g] = start;
  }
}

// Walks the separator lines (at line starts) of a news text in separator format.
void LocateNewsGroups(SavePlan* plan, DosFile* in)
{
  unsigned char* buffer = plan->buffer;
  int64_t base = 0, open = -1;
  size_t carried = 0;
  unsigned char previous = '\n';  // the byte before buffer[0]
  DosSeek(in, 0, SEEK_SET);
  for (;;) {
    size_t got = DosRead(buffer + carried, COPY_BUFFER_SIZE - carried, in);
    size_t n = carried + got;
    size_t limit = n >= SEPARATOR_LENGTH ? n - SEPARATOR_LENGTH + 1 : 0;  // positions a whole line fits
    size_t i = 0;
    while (i < limit) {
      const void* hit = memchr(buffer + i, 0x01, limit - i);
      if (hit == nullptr) break;
      i = static_cast<size_t>(static_cast<const unsigned char*>(hit) - buffer);
      unsigned char before = i > 0 ? buffer[i - 1] : previous;
      if (before == '\n' && memcmp(buffer + i, kSeparator, SEPARATOR_LENGTH) == 0) {
        NoteSeparator(plan, in, base + static_cast<int64_t>(i), &open);
        i += SEPARATOR_LENGTH;
      } else {
        i++;
      }
    }
    if (got == 0) return;
    size_t next = i > limit ? i : limit;
    if (next > 0) previous = buffer[next - 1];
    memmove(buffer, buffer + next, n - next);
    carried = n - next;
    base += static_cast<int64_t>(next);
  }
}

// A news text in separator format without its news index, that does not
// match the article index either (a save cut short between the two): the
// indexer cannot read it, so the news index is made from where the groups'
// first articles stand. The first region starts at the file's first article,
// so that every article of the file lies in some group's region.
bool RescueNewsIndex(SavePlan* plan, DosFile* in)
{
  const TextPlan* news = &plan->texts[1];
  for (int32_t g = 0; g < Store.groupCount; g++) plan->groupStarts[g] = -1;
  LocateNewsGroups(plan, in);
  int32_t earliest = -1;
  for (int32_t g = news->groupBegin; g < news->groupEnd; g++)
    if (plan->groupStarts[g] >= 0 && (earliest < 0 || plan->groupStarts[g] < plan->groupStarts[earliest]))
      earliest = g;
  if (earliest < 0) return false;
  plan->groupStarts[earliest] = SEPARATOR_LENGTH;
  plan->rescueNewsIndex = true;
  return true;
}

// The news index must follow the news text: rewritten whenever the text is
// compacted, and written again when it is missing (a save cut short, or a
// news file compressed by the indexer): from the article index when the news
// text matches it, else from the articles found in the text.
bool NewsIndexNeeded(SavePlan* plan)
{
  const TextPlan* news = &plan->texts[1];
  if (Store.area != AreaNews || news->groupBegin >= news->groupEnd) return false;
  if (TextChanges(news)) return true;
  if (!NewsIndexMissing()) return false;
  DosFile* in = DosOpen(news->path, "rb");
  if (in == nullptr) return false;
  int64_t size = DosFileLength(in);
  int format = TextFormatOf(in, news->kind);
  bool needed = false;
  if (size > 0 && format == TEXT_SEPARATED)
    needed = (!news->kept && VerifyText(in, size, format, news, false) == 0) || RescueNewsIndex(plan, in);
  DosClose(in);
  return needed;
}

void PlanFiles(SavePlan* plan)
{
  if (Store.area == AreaFolders) Store.currentFolderFile = Store.groups[Store.loadedFolder].file;
  SpoolPath(plan->articleIndex, Store.area, PATH_ARTICLE_INDEX);
  SpoolPath(plan->groupIndex, Store.area, PATH_GROUP_INDEX);
  SpoolPath(plan->newsIndex, AreaNews, PATH_NEWS_INDEX);
  PlanTexts(plan);
}

bool SomethingToSave()
{
  if (Store.groups == nullptr || Store.articles == nullptr || Store.area == AreaReplies) return false;
  if (Store.area == AreaFolders)
    return Store.dirty && Store.loadedFolder >= 0 && Store.loadedFolder < Store.groupCount;
  return true;
}

int RunSave(SavePlan* plan, char* message)
{
  PlanFiles(plan);
  if (Store.dirty) {
    MarkDeleted(plan);
    if (Store.area == AreaNews) {
      plan->writeArticleIndex = true;
    } else {
      int flags = Store.groups[Store.loadedFolder].flags;
      plan->writeArticleIndex = (flags & (GROUP_TEXT_CHANGED | GROUP_INDEX_CHANGED)) != 0;
    }
  }
  bool writesText = plan->texts[0].compact || plan->texts[1].compact;
  if (writesText) CloseGroupText();
  int r = writesText ? CompactStore(plan, message) : 0;
  if (r != 0) return r;
  PlanRecords(plan);
  // The folder list also carries names, order and the counts of folders
  // filed into from the folder area: a change of any of them rewrites it.
  if (Store.area == AreaFolders && Store.dirty) plan->writeGroupIndex = true;
  else if (!plan->writeArticleIndex) plan->writeGroupIndex = false;
  plan->writeNewsIndex = NewsIndexNeeded(plan);
  if (!plan->writeArticleIndex && !plan->writeGroupIndex && !plan->writeNewsIndex) return 0;
  if ((r = CheckCounts(plan, message)) != 0) return r;
  if ((r = SaveArticleIndex(plan, message)) != 0) return r;
  if ((r = SaveNewsIndex(plan, message)) != 0) return r;
  if ((r = SaveGroupIndex(plan, message)) != 0) return r;
  if ((r = CommitSave(plan, message)) != 0) return r;
  ApplySave(plan);
  return 0;
}

}  // namespace

int ReplaceFile(const char* target, const char* temporary, long count)
{
  bool haveTemporary = temporary != nullptr && temporary[0] != '\0';
  if (count > 0) {
    if (DosReplace(temporary, target) == 0) return 0;
    // Without the temporary file the rename took place and only the flush of
    // the directory failed: the new file is in place.
    if (!haveTemporary || !DosIsFile(temporary)) return haveTemporary ? 0 : -1;
    DosRemove(temporary);
    return -1;
  }
  if (haveTemporary && DosIsFile(temporary)) DosRemove(temporary);
  if (!DosIsFile(target)) return 0;
  return DosRemove(target);
}

void SaveStore()
{
  if (!SomethingToSave()) return;
  SavePlan plan;
  memset(&plan, 0, sizeof plan);
  size_t articles = static_cast<size_t>(Store.articleCount > 0 ? Store.articleCount : 1);
  plan.newOffsets = static_cast<int64_t*>(MemAlloc(sizeof(int64_t) * articles));
  plan.newCounts = static_cast<int32_t*>(MemAlloc(sizeof(int32_t) * static_cast<size_t>(Store.groupCount)));
  plan.groupStarts = static_cast<int64_t*>(MemAlloc(sizeof(int64_t) * static_cast<size_t>(Store.groupCount)));
  plan.buffer = static_cast<unsigned char*>(MemAlloc(COPY_BUFFER_SIZE));
  char message[STORE_MESSAGE_SIZE] = "";
  int r = RunSave(&plan, message);
  RemoveTemporaries(&plan);
  MemFree(plan.buffer);
  MemFree(plan.groupStarts);
  MemFree(plan.newCounts);
  MemFree(plan.newOffsets);
  if (r == 0) Store.dirty = false;
  if (r != 0)
    ShowStoreError(message);
  else if (plan.notice[0] != '\0')
    ShowStoreError(plan.notice);
}
