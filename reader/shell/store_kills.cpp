// The kill lines of the group store: the action file's kill rules applied to
// a load of the news area, and a kill entry applied to the loaded area at
// once. The load reads the rules with the indexer's grammar and searches the
// index for their keys with one finder, a piece of it at a time as soon as
// its records are taken, while its bytes are still in the cache: a key found
// wholly within a record's subject or author kills the record.

#include <cstring>

#include "kit/mem.h"
#include "reader/shell/store_internal.h"
#include "reader/shell/utils.h"
#include "store/actionline.h"

// A kill key and the field it is looked for in.
struct KillKey {
  char* text;  // owned
  bool inSubject;
};

namespace {

const size_t kSampleBytes = 64 * 1024;  // of the index, for tuning the finder

void Kill(ArticleEntry* a, int32_t* killed) {
  if (IsDeleted(a)) return;
  a->flags |= ARTICLE_DELETED;
  (*killed)++;
}

// Records first .. end - 1 of the table, whose lines lie in place in text.
struct KillPiece {
  LoadKills* kills;
  int32_t first;
  int32_t end;
  const char* text;
};

// The last record of the piece whose subject begins at or before at.
int32_t RecordHolding(const KillPiece* piece, const char* at) {
  int32_t low = piece->first, high = piece->end - 1;
  while (low < high) {
    int32_t middle = low + (high - low + 1) / 2;
    if (Store.articles[middle].subject <= at)
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

// A key found in a piece kills its record when it lies wholly in the field
// it is looked for in.
void FoundInPiece(void* context, const void* owner, size_t at) {
  auto* piece = static_cast<KillPiece*>(context);
  const auto* key = static_cast<const KillKey*>(owner);
  const char* begin = piece->text + at;
  const char* end = begin + strlen(key->text);
  int32_t r = RecordHolding(piece, begin);
  ArticleEntry* a = &Store.articles[r];
  const char* field = key->inSubject ? a->subject : a->author;
  const uint8_t* lengths = key->inSubject ? piece->kills->subjectLengths : piece->kills->authorLengths;
  if (field != nullptr && begin >= field && end <= field + lengths[r]) Kill(a, &piece->kills->killed);
}

// One record's field, searched on its own (records read from the stream).
struct KillField {
  ArticleEntry* a;
  bool subject;
  int32_t* killed;
};

void FoundInField(void* context, const void* owner, size_t) {
  auto* field = static_cast<KillField*>(context);
  if (static_cast<const KillKey*>(owner)->inSubject == field->subject) Kill(field->a, field->killed);
}

void ReadKillKeys(DosFile* stream, LoadKills* kills) {
  char line[ACTION_LINE_CHUNK];
  while (ReadActionLine(stream, line) != 0) {
    ActionLine rule;
    const char* error;
    if (ParseActionLine(line, &rule, &error) != 0 || (rule.actions & ACTION_KILL) == 0) continue;
    if (rule.key == KEY_TO) continue;  // addresses are not in the index
    void* grown = MemRealloc(kills->keys, sizeof(KillKey) * static_cast<size_t>(kills->keyCount + 1));
    char* text = grown != nullptr ? MemStrDup(rule.keyText) : nullptr;
    if (grown != nullptr) kills->keys = static_cast<KillKey*>(grown);
    if (text == nullptr) break;  // out of memory: the keys read so far kill
    kills->keys[kills->keyCount++] = KillKey{text, rule.key == KEY_SUBJECT};
  }
  KeyFinderReserve(&kills->finder, kills->keyCount);
  for (int32_t k = 0; k < kills->keyCount; k++) KeyFinderAdd(&kills->finder, kills->keys[k].text, &kills->keys[k]);
}

}  // namespace

bool StartLoadKills(LoadKills* kills) {
  memset(kills, 0, sizeof *kills);
  KeyFinderInit(&kills->finder, false);
  char path[PATH_SIZE];
  DosFile* stream = OpenSpoolFile(AreaNews, PATH_ACTION, OPEN_READ_BINARY, path, nullptr);
  if (stream == nullptr) return false;
  ProgressBegin("Processing kill commands in act file ...", 1);
  ReadKillKeys(stream, kills);
  DosClose(stream);
  ProgressEnd();
  return true;
}

bool MeetLoadKills(LoadKills* kills, int32_t count, const char* sample, size_t length) {
  if (kills->keyCount == 0) return false;
  KeyFinderTune(&kills->finder, sample, length < kSampleBytes ? length : kSampleBytes);
  if (KeyFinderMakeReady(&kills->finder) != 0) return false;
  auto records = static_cast<size_t>(count > 0 ? count : 1);
  kills->subjectLengths = static_cast<uint8_t*>(MemAlloc(records));
  kills->authorLengths = static_cast<uint8_t*>(MemAlloc(records));
  return kills->subjectLengths != nullptr && kills->authorLengths != nullptr;
}

void KillInPiece(LoadKills* kills, int32_t first, int32_t end, const char* text, size_t length) {
  KillPiece piece{kills, first, end, text};
  if (first < end) KeyFinderFindAll(&kills->finder, text, length, FoundInPiece, &piece);
}

void KillInRecord(LoadKills* kills, ArticleEntry* a) {
  KillField subject{a, true, &kills->killed}, author{a, false, &kills->killed};
  if (a->subject != nullptr) KeyFinderFindAll(&kills->finder, a->subject, strlen(a->subject), FoundInField, &subject);
  if (a->author != nullptr) KeyFinderFindAll(&kills->finder, a->author, strlen(a->author), FoundInField, &author);
}

void EndLoadKills(LoadKills* kills) {
  KeyFinderFree(&kills->finder);
  for (int32_t k = 0; k < kills->keyCount; k++) MemFree(kills->keys[k].text);
  MemFree(kills->keys);
  MemFree(kills->subjectLengths);
  MemFree(kills->authorLengths);
  memset(kills, 0, sizeof *kills);
}

void KillMatching(const char* text, bool bySubject) {
  if (Store.area != AreaNews || Store.articles == nullptr) return;
  for (int32_t i = 0; i < Store.articleCount; i++) {
    ArticleEntry* a = &Store.articles[i];
    if ((a->flags & ARTICLE_DELETED) != 0) continue;
    const char* field = bySubject ? a->subject : a->author;
    if (field != nullptr && strstr(field, text) != nullptr) {
      a->flags |= ARTICLE_DELETED;
      Store.dirty = true;
    }
  }
}
