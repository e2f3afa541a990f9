// The group store's save: on leaving an area, deleted articles are dropped
// from the text files and the index files are rewritten.
//
// Saving never rewrites a file in place. Every new file is first written in
// full to a temporary file beside its target (store/replace.h), committed to
// disk and closed; only when all of them are ready are they put in place as
// one set, through a journal in the area's directory ("incoming.xrj" in the
// spool, "folders.xrj" with the folders), in the order
//   mail text, article index, group index, news text, news index.
// A save stopped part way leaves the journal; the next load of the area, or
// the next tvkix run, finishes it, so the news text and the news index that
// the indexer reads together are never left as an old/new pair.
// Before anything is dropped the index must account for the text file
// article by article; a text file that does not match its index, holds
// articles the index does not know yet, or holds an article that separator
// format cannot keep, is left as it is.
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
#include "store/newsindex.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"

namespace {

const size_t COPY_BUFFER_SIZE = 60 * 1024;     // bytes moved per read during compaction
const size_t TEXT_WRITE_BUFFER = 1024 * 1024;  // the new text is written a megabyte at a time

// One text file of the area and what the save does with it.
struct TextPlan {
  int kind;            // PATH_MAIL_TEXT, PATH_NEWS_TEXT or PATH_TEXT
  int32_t groupBegin;  // its groups
  int32_t groupEnd;
  bool compact;  // deleted articles are dropped from it
  bool kept;     // it does not match its index: left as it is
  long copied;   // articles in the new text
  char path[PATH_SIZE];
  ReplacementFile out;  // the new text
};

struct SavePlan {
  TextPlan texts[2];    // AreaNews: mail, news; AreaFolders: the folder's text in [1]
  int64_t* newOffsets;  // per article; -1 for an article dropped by the save
  int32_t* newCounts;   // per group
  bool writeArticleIndex;
  bool writeGroupIndex;
  bool writeNewsIndex;
  long records;
  long groupLines;
  long newsLines;
  int64_t* groupStarts;  // per group: where a news text that does not match its
                         // index has the group's first article (-1: not found)
  bool rescueNewsIndex;  // the news index comes from groupStarts
  char articleIndex[PATH_SIZE];
  ReplacementFile articleOut;
  char groupIndex[PATH_SIZE];
  ReplacementFile groupOut;
  char newsIndex[PATH_SIZE];
  ReplacementFile newsOut;
  char notice[STORE_MESSAGE_SIZE];  // a text file left alone, shown after the save
  unsigned char* buffer;
};

int TextIndexOfGroup(const SavePlan* plan, int32_t g) {
  return Store.area == AreaFolders || g >= plan->texts[0].groupEnd ? 1 : 0;
}

TextPlan* TextOfGroup(SavePlan* plan, int32_t g) { return &plan->texts[TextIndexOfGroup(plan, g)]; }

void NoteOnce(SavePlan* plan, const char* format, const char* name) {
  if (plan->notice[0] == '\0') SetMessage(plan->notice, format, name);
}

// Creates the new content of target: a temporary file beside it, named by
// the reader's tag so that the next run knows it for its own.
DosFile* BeginSaveFile(ReplacementFile* out, const char* target, bool text, char* message) {
  char temp[REPLACE_PATH_SIZE];
  if (ReplacementTempName(target, 'r', temp, sizeof temp) != 0 || BeginReplacement(out, target, temp, text) != 0) {
    SetMessage(message, "Error writing to %s!", temp);
    return nullptr;
  }
  return out->file;
}

// Checks, commits and closes the new content. 0, or -1 (removed, message set).
int FinishSaveFile(ReplacementFile* out, char* message) {
  char temp[REPLACE_PATH_SIZE];
  snprintf(temp, sizeof temp, "%s", out->temp);
  if (FinishReplacement(out) == 0) return 0;
  SetMessage(message, "Error writing to %s!", temp);
  return -1;
}

// Deleted articles mark their text for compaction, and so does a text whose
// articles were reordered or edited; with delreadnews read news articles are
// deleted first.
void MarkDeleted(SavePlan* plan) {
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

void PlanTexts(SavePlan* plan) {
  int32_t begin, end;
  GroupRange(&begin, &end);
  if (Store.area == AreaNews) {
    int32_t mailEnd = MailGroupEnd();
    plan->texts[0] = TextPlan{PATH_MAIL_TEXT, 0, mailEnd, false, false, 0, "", {}};
    plan->texts[1] = TextPlan{PATH_NEWS_TEXT, mailEnd, end, false, false, 0, "", {}};
  } else {
    plan->texts[0] = TextPlan{PATH_TEXT, 0, 0, false, false, 0, "", {}};
    plan->texts[1] = TextPlan{PATH_TEXT, begin, end, false, false, 0, "", {}};
  }
  for (TextPlan& text : plan->texts) StoreFilePath(text.path, Store.area, text.kind);
}

// Leaves a text file that does not match its index as it is (verdict as
// VerifyText gives it) and says so after the save.
void KeepTextPlan(SavePlan* plan, TextPlan* text, int verdict) {
  text->compact = false;
  text->kept = true;
  if (Store.area == AreaNews) {
    NoteOnce(plan,
             verdict == 2 ? "%s holds articles not yet indexed: run TVKIX (it was not compacted)"
                          : "%s does not match its index: run TVKIX",
             FileName(text->path));
  } else {
    NoteOnce(plan,
             verdict == 2 ? "%s holds more than its index lists: it was not compacted"
                          : "%s does not match its index: it was not compacted",
             FileName(text->path));
  }
}

// Leaves text as it is because the article would not read back from
// separator format, and names the article after the save.
void KeepUnfitText(SavePlan* plan, TextPlan* text, const ArticleEntry* a) {
  text->compact = false;
  text->kept = true;
  if (plan->notice[0] == '\0')
    SetMessage(plan->notice, "%s was not compacted: \"%s\" cannot be stored between separator lines",
               FileName(text->path), a->subject != nullptr ? a->subject : "");
}

// The size of text's new content: its kept articles, each between two
// separator lines (0 when it keeps none).
int64_t KeptBytes(const TextPlan* text) {
  int64_t total = 0;
  for (int32_t g = text->groupBegin; g < text->groupEnd; g++)
    for (int32_t i = Store.groups[g].first; i < Store.groups[g].first + Store.groups[g].count; i++)
      if (!IsDeleted(&Store.articles[i])) total += Store.articles[i].length + 2 * SEPARATOR_LENGTH;
  return total;
}

// For each article of the text's groups, in the order they are copied, the
// lowest offset a kept article from it on has (INT64_MAX: none), or null
// (no memory: nothing is let go).
int64_t* LowestStillToCopy(const TextPlan* text, int32_t* first) {
  *first = Store.groups[text->groupBegin].first;
  const GroupEntry* last = &Store.groups[text->groupEnd - 1];
  int32_t count = last->first + last->count - *first;
  auto* lowest = static_cast<int64_t*>(MemAlloc(sizeof(int64_t) * static_cast<size_t>(count > 0 ? count : 1)));
  if (lowest == nullptr) return nullptr;
  int64_t below = INT64_MAX;
  for (int32_t i = count - 1; i >= 0; i--) {
    const ArticleEntry* a = &Store.articles[*first + i];
    if (!IsDeleted(a) && a->offset < below) below = a->offset;
    lowest[i] = below;
  }
  return lowest;
}

// A large text is let go of as the copy passes it by, so that the new text's
// pages come from memory just used rather than from memory long unused.
struct TextRelease {
  int64_t* lowest;
  int32_t first;
  int64_t released;  // bytes [0, released) were let go
};

const int64_t kReleaseStep = 32 << 20;
const int64_t kReleaseMargin = 64 << 10;  // the frame check looks a little before an article

void ReleasePassedText(TextRelease* release, DosFile* in, const unsigned char* bytes, int32_t i) {
  if (release->lowest == nullptr) return;
  int64_t below = release->lowest[i - release->first] - kReleaseMargin;
  if (below - release->released < kReleaseStep) return;
  DosReleaseMapped(in, bytes, release->released, below);
  release->released = below;
}

// Writes the kept articles of text, each between two separator lines, into
// its temporary file. 0, 1 (the file does not match, or holds an article
// the separator format cannot keep: kept), -1 (failure).
int CopyKeptArticles(SavePlan* plan, TextPlan* text, DosFile* in, int64_t size, int format, int64_t keptBytes,
                     char* message) {
  // The text is read in place: each article's bytes are looked at and copied once.
  int64_t mapped = 0;
  const unsigned char* bytes = DosMapFile(in, &mapped);
  if (bytes == nullptr || mapped < size) {
    DosUnmapFile(bytes, mapped);
    SetMessage(message, "Error reading from %s!", text->path);
    return -1;
  }
  DosFile* out = BeginSaveFile(&text->out, text->path, false, message);
  if (out == nullptr) {
    DosUnmapFile(bytes, mapped);
    return -1;
  }
  // The new text is the largest file a save writes: room for all of it on the
  // disk at once, and writes in large blocks.
  DosReserve(out, keptBytes);
  DosSetBufferSize(out, TEXT_WRITE_BUFFER);
  int64_t position = 0;
  int r = 0;
  TextRelease release = {nullptr, 0, 0};
  if (size >= 2 * kReleaseStep) release.lowest = LowestStillToCopy(text, &release.first);
  for (int32_t g = text->groupBegin; g < text->groupEnd && r == 0; g++) {
    const GroupEntry* group = &Store.groups[g];
    for (int32_t i = group->first; i < group->first + group->count && r == 0; i++) {
      const ArticleEntry* a = &Store.articles[i];
      if (i % 10 == 0) ProgressAdvance(i);
      if (IsDeleted(a)) continue;
      ReleasePassedText(&release, in, bytes, i);
      int copy = CopyPlacedArticle(bytes, size, format, a, out);
      if (copy == 1) {
        r = 1;
        break;
      }
      plan->newOffsets[i] = position + SEPARATOR_LENGTH;
      position += a->length + 2 * SEPARATOR_LENGTH;
      text->copied++;
      if (copy == 2) {
        KeepUnfitText(plan, text, a);
        r = 2;
      } else if (copy == -2 || DosError(out)) {
        SetMessage(message, "Error writing to %s!", text->out.temp);
        r = -1;
      }
    }
  }
  MemFree(release.lowest);
  DosUnmapFile(bytes, mapped);
  if (r != 0) {
    AbandonReplacement(&text->out);
    return r == 2 ? 0 : r;
  }
  return FinishSaveFile(&text->out, message);
}

// Compacts one text file into a temporary file. 0 (done, or left as it is
// with a notice) or -1 (failure, message set).
int CompactText(SavePlan* plan, TextPlan* text, char* message) {
  DosFile* in = DosOpen(text->path, "rb");
  if (in == nullptr) {
    SetMessage(message, "Error reading from %s!", text->path);
    return -1;
  }
  int64_t size = DosFileLength(in);
  int format = TextFormatOf(in, text->kind);
  int verdict = size < 0 ? -1 : VerifyText(in, size, format, text->groupBegin, text->groupEnd, true);
  // A folder loads only with every record its list counts, and a filing
  // counts its articles in the list last: text after the last listed article
  // is a filing that never committed, and the compaction leaves it out.
  if (verdict == 2 && Store.area == AreaFolders) verdict = 0;
  int r = 0;
  if (verdict == 1 || verdict == 2) {
    KeepTextPlan(plan, text, verdict);
  } else if (verdict < 0) {
    SetMessage(message, "Error reading from %s!", text->path);
    r = -1;
  } else {
    int64_t keptBytes = KeptBytes(text);
    if (keptBytes > 0) r = CopyKeptArticles(plan, text, in, size, format, keptBytes, message);
    if (r == 1) {
      KeepTextPlan(plan, text, 1);
      r = 0;
    }
  }
  if (DosClose(in) != 0 && r == 0) {
    SetMessage(message, "Error reading from %s!", text->path);
    r = -1;
  }
  return r;
}

int CompactStore(SavePlan* plan, char* message) {
  char title[PATH_SIZE + 16];
  ProgressTitle(title, sizeof title, "Compacting",
                Store.area == AreaFolders ? Store.groups[Store.loadedFolder].name : nullptr);
  ProgressBegin(title, Store.articleCount - 1);
  int r = 0;
  for (TextPlan& text : plan->texts)
    if (r == 0 && text.compact) r = CompactText(plan, &text, message);
  ProgressEnd();
  return r;
}

// The offset a record of article i gets in the new index (-1: dropped).
int64_t RecordOffset(const SavePlan* plan, int32_t g, int32_t i) {
  const ArticleEntry* a = &Store.articles[i];
  const TextPlan* text = &plan->texts[TextIndexOfGroup(plan, g)];
  if (!text->compact) return a->offset;
  return IsDeleted(a) ? -1 : plan->newOffsets[i];
}

// Counts what each group keeps, and decides which index files change.
void PlanRecords(SavePlan* plan) {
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

int SaveArticleIndex(SavePlan* plan, char* message) {
  if (!plan->writeArticleIndex || plan->records == 0) return 0;
  DosFile* out = BeginSaveFile(&plan->articleOut, plan->articleIndex, false, message);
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
  return FinishSaveFile(&plan->articleOut, message);
}

// incoming.idx: "N %08ld %s" for every news group that keeps an article.
int SaveNewsIndex(SavePlan* plan, char* message) {
  if (!plan->writeNewsIndex || plan->records == 0) return 0;
  DosFile* out = BeginSaveFile(&plan->newsOut, plan->newsIndex, false, message);
  if (out == nullptr) return -1;
  for (int32_t g = 0; g < Store.groupCount; g++) {
    const GroupEntry* group = &Store.groups[g];
    if ((group->flags & GROUP_NEWS) == 0) continue;
    int64_t offset = plan->rescueNewsIndex ? plan->groupStarts[g] : -1;
    for (int32_t i = group->first; i < group->first + group->count && !plan->rescueNewsIndex; i++) {
      if ((offset = RecordOffset(plan, g, i)) >= 0) break;
    }
    if (offset < 0) continue;
    WriteNewsIndexEntry(out, offset, group->name);
    plan->newsLines++;
  }
  return FinishSaveFile(&plan->newsOut, message);
}

int SaveGroupIndex(SavePlan* plan, char* message) {
  if (!plan->writeGroupIndex || plan->groupLines == 0) return 0;
  ProgressBegin("Saving ...", Store.groupCount - 1);
  DosFile* out = BeginSaveFile(&plan->groupOut, plan->groupIndex, false, message);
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
    AbandonReplacement(&plan->groupOut);
    SetMessage(message, "Error writing to %s!", plan->groupIndex);
    return -1;
  }
  return FinishSaveFile(&plan->groupOut, message);
}

// The counts must fit the group index's five-digit fields.
int CheckCounts(const SavePlan* plan, char* message) {
  for (int32_t g = 0; g < Store.groupCount; g++) {
    if (plan->newCounts[g] > MAX_GROUP_COUNT) {
      SetMessage(message, "Group %s has more than 99999 articles: not saved", Store.groups[g].name);
      return -1;
    }
  }
  return 0;
}

void RemoveTemporaries(SavePlan* plan) {
  ReplacementFile* outs[] = {&plan->texts[0].out, &plan->texts[1].out, &plan->articleOut, &plan->groupOut,
                             &plan->newsOut};
  for (ReplacementFile* out : outs) AbandonReplacement(out);
}

bool TextChanges(const TextPlan* text) { return text->compact && !text->kept; }

// A file of the save: its new content when anything remains, else removed.
void AddToCommit(ReplacementSet* set, ReplacementFile* out, const char* target, long count) {
  if (count > 0) {
    SetAddReplacement(set, out);
    return;
  }
  AbandonReplacement(out);
  SetAddRemoval(set, target);
}

// Puts the new files in place as one set, in the order the file comment
// explains.
int CommitSave(SavePlan* plan, char* message) {
  TextPlan* mail = &plan->texts[0];
  TextPlan* news = &plan->texts[1];
  ReplacementSet set = {};
  if (TextChanges(mail)) AddToCommit(&set, &mail->out, mail->path, mail->copied);
  if (plan->writeArticleIndex) AddToCommit(&set, &plan->articleOut, plan->articleIndex, plan->records);
  if (plan->writeGroupIndex) AddToCommit(&set, &plan->groupOut, plan->groupIndex, plan->groupLines);
  if (TextChanges(news)) AddToCommit(&set, &news->out, news->path, news->copied);
  if (plan->writeNewsIndex) AddToCommit(&set, &plan->newsOut, plan->newsIndex, plan->records);
  char journal[PATH_SIZE], failed[REPLACE_PATH_SIZE];
  SpoolPath(journal, Store.area, PATH_JOURNAL, nullptr);  // beside the area's group index
  int r = CommitSet(&set, journal, failed, sizeof failed);
  // A change that failed after the journal was written is tried once more:
  // a passing fault then leaves nothing pending.
  if (r == -2 && FinishPendingSet(journal, failed, sizeof failed) == 0) r = 0;
  if (r != 0) SetMessage(message, "Error writing to %s!", failed[0] != '\0' ? failed : journal);
  return r;
}

// A save of this area that failed part way earlier in the run left its
// journal: it is finished before this save writes any file beside it (its
// temporary files have the names this save's would take). 0, or -1 (message
// set, nothing written).
int FinishPendingSave(char* message) {
  char journal[PATH_SIZE], failed[REPLACE_PATH_SIZE];
  SpoolPath(journal, Store.area, PATH_JOURNAL, nullptr);
  if (FinishPendingSet(journal, failed, sizeof failed) == 0) return 0;
  SetMessage(message, "Error writing to %s!", failed[0] != '\0' ? failed : journal);
  return -1;
}

// The tables follow the files: dropped articles leave, offsets and counts
// become the new ones.
void ApplySave(SavePlan* plan) {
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
  ForgetArticle();
}

bool NewsIndexMissing() {
  char path[PATH_SIZE];
  SpoolPath(path, AreaNews, PATH_NEWS_INDEX, nullptr);
  return !DosIsFile(path);
}

// A separator line of the news text begins at position: the articles
// between an opening and a closing one are matched against each news group's
// first indexed article (same length and subject).
void NoteSeparator(SavePlan* plan, DosFile* in, int64_t position, int64_t* open) {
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
void LocateNewsGroups(SavePlan* plan, DosFile* in) {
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
bool RescueNewsIndex(SavePlan* plan, DosFile* in) {
  const TextPlan* news = &plan->texts[1];
  for (int32_t g = 0; g < Store.groupCount; g++) plan->groupStarts[g] = -1;
  LocateNewsGroups(plan, in);
  int32_t earliest = -1;
  for (int32_t g = news->groupBegin; g < news->groupEnd; g++)
    if (plan->groupStarts[g] >= 0 && (earliest < 0 || plan->groupStarts[g] < plan->groupStarts[earliest])) earliest = g;
  if (earliest < 0) return false;
  plan->groupStarts[earliest] = SEPARATOR_LENGTH;
  plan->rescueNewsIndex = true;
  return true;
}

// The news index must follow the news text: rewritten whenever the text is
// compacted, and written again when it is missing (a save cut short, or a
// news file compressed by the indexer): from the article index when the news
// text matches it, else from the articles found in the text.
bool NewsIndexNeeded(SavePlan* plan) {
  const TextPlan* news = &plan->texts[1];
  if (Store.area != AreaNews || news->groupBegin >= news->groupEnd) return false;
  if (TextChanges(news)) return true;
  if (!NewsIndexMissing()) return false;
  DosFile* in = DosOpen(news->path, "rb");
  if (in == nullptr) return false;
  int64_t size = DosFileLength(in);
  int format = TextFormatOf(in, news->kind);
  bool needed = false;
  if (size > 0 && IsSeparated(format))
    needed = (!news->kept && VerifyText(in, size, format, news->groupBegin, news->groupEnd, false) == 0) ||
             RescueNewsIndex(plan, in);
  DosClose(in);
  return needed;
}

void PlanFiles(SavePlan* plan) {
  if (Store.area == AreaFolders) Store.currentFolderFile = Store.groups[Store.loadedFolder].file;
  StoreFilePath(plan->articleIndex, Store.area, PATH_ARTICLE_INDEX);
  StoreFilePath(plan->groupIndex, Store.area, PATH_GROUP_INDEX);
  SpoolPath(plan->newsIndex, AreaNews, PATH_NEWS_INDEX, nullptr);
  PlanTexts(plan);
}

bool SomethingToSave() {
  if (Store.groups == nullptr || Store.articles == nullptr || Store.area == AreaReplies) return false;
  if (Store.area == AreaFolders) return Store.dirty && Store.loadedFolder >= 0 && Store.loadedFolder < Store.groupCount;
  return true;
}

int RunSave(SavePlan* plan, char* message) {
  PlanFiles(plan);
  if (FinishPendingSave(message) != 0) return -1;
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
  // Every dirty save shows its compaction window, even with nothing to copy.
  int r = writesText || Store.dirty ? CompactStore(plan, message) : 0;
  if (r != 0) return r;
  PlanRecords(plan);
  // The folder list also carries names, order and the counts of folders
  // filed into from the folder area: a change of any of them rewrites it.
  if (Store.area == AreaFolders && Store.dirty)
    plan->writeGroupIndex = true;
  else if (!plan->writeArticleIndex)
    plan->writeGroupIndex = false;
  plan->writeNewsIndex = NewsIndexNeeded(plan);
  if (!plan->writeArticleIndex && !plan->writeGroupIndex && !plan->writeNewsIndex) return 0;
  if ((r = CheckCounts(plan, message)) != 0) return r;
  if ((r = SaveArticleIndex(plan, message)) != 0) return r;
  if ((r = SaveNewsIndex(plan, message)) != 0) return r;
  if ((r = SaveGroupIndex(plan, message)) != 0) return r;
  // Once the journal is written the save is committed, even when a change
  // failed (-2): the journal carries it out before anything else touches
  // these files, so the tables follow the new files either way.
  r = CommitSave(plan, message);
  if (r == 0 || r == -2) ApplySave(plan);
  return r;
}

}  // namespace

int ReplaceFile(const char* target, const char* temporary, long count) {
  bool haveTemporary = temporary != nullptr && temporary[0] != '\0';
  if (count > 0) {
    ReplacementFile file = {};
    if (!haveTemporary || strlen(temporary) >= sizeof file.temp || strlen(target) >= sizeof file.target) return -1;
    strcpy(file.temp, temporary);
    strcpy(file.target, target);
    return CommitReplacement(&file);
  }
  if (haveTemporary && DosIsFile(temporary)) DosRemove(temporary);
  if (!DosIsFile(target)) return 0;
  return DosRemove(target);
}

void SaveStore() {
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
  if (r == 0 || r == -2) Store.dirty = false;
  if (r != 0)
    ShowStoreError(message);
  else if (plan.notice[0] != '\0')
    ShowStoreError(plan.notice);
}
