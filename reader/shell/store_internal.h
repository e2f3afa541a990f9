// What the parts of the group store share: the loading side (store.cpp), the
// kill lines (store_kills.cpp), the article places and index check
// (store_places.cpp) and the save (store_save.cpp). No other module includes
// this header.
#pragma once

#include <cstdint>

#include "kit/dos.h"
#include "reader/shell/store.h"
#include "store/keyfind.h"
#include "store/records.h"

// Modes of OpenSpoolFile.
enum { OPEN_READ_BINARY = 0, OPEN_READ_TEXT = 1, OPEN_WRITE_BINARY = 2, OPEN_WRITE_TEXT = 3 };

// Formats into message (STORE_MESSAGE_SIZE bytes); nothing when it is nullptr.
void SetMessage(char* message, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The last component of a DOS path, for messages that name a file briefly.
const char* FileName(const char* path);

bool IsMailGroup(const GroupEntry* group);
inline bool IsDeleted(const ArticleEntry* a) { return (a->flags & ARTICLE_DELETED) != 0; }

// The groups whose articles are in the table: all of them, or the loaded folder.
void GroupRange(int32_t* begin, int32_t* end);

// Groups 0 .. end - 1 are the leading mail groups (their text is incoming.mai).
int32_t MailGroupEnd();

// Frees a subject or author of the article table unless it lives in the
// table's text pool.
void FreePooledText(char* text);

// The format of a text file of kind PATH_MAIL_TEXT, PATH_NEWS_TEXT or
// PATH_TEXT, by its first byte; the stream is left at the start.
int TextFormatOf(DosFile* file, int kind);

// True for the formats whose articles are enclosed in separator lines.
bool IsSeparated(int format);

// The bytes around an article of length bytes at offset in a file of size
// bytes: a separator line before and after it, or a "From " / "Path: " line
// at a line start. In a separated spool text an article of the appended tail
// may also stand right after a separator line, or at a line start with the
// tail's marker.
bool FrameLooksRight(DosFile* file, int64_t size, int format, int64_t offset, int64_t length);

// An article is where its index entry says when its frame is right (a
// separator line before and after it, or a "From " / "Path: " line at a line
// start) and, in the news area, its Subject header gives the entry's subject.
bool PlaceLooksRight(DosFile* file, int64_t size, int format, const ArticleEntry* a);

// Copies article a of a text (its size bytes in memory, of format) between
// two separator lines to out, and checks on the way what PlaceLooksRight
// checks and whether it reads back whole from between separator lines:
// 0 copied; 1 its place does not look right (nothing written); 2 copied, but
// it would not read back whole; -2 a write failed.
int CopyPlacedArticle(const unsigned char* text, int64_t size, int format, const ArticleEntry* a, DosFile* out);

// Does the text hold exactly the indexed articles of groups groupBegin ..
// groupEnd - 1? Each must stand in its frame (with deletedOnly only the
// deleted ones are looked at here; the compaction checks the others as it
// copies them, before anything is dropped). In the news area, whose index
// the indexer made from these very files, the articles taken in file order
// must also account for every article the file holds: the first at the
// file's start (after its separator line), each next one where the one
// before ends (after the two separator lines between them), and no deleted
// article holding the start of another. (A folder's text may hold the old
// copy of an edited article, which no entry names; the compaction drops it.)
// 0 yes; 1 the index does not describe the file; 2 the file holds bytes after
// the last indexed article.
int VerifyText(DosFile* file, int64_t size, int format, int32_t groupBegin, int32_t groupEnd, bool deletedOnly);

// ---- Kill lines applied to a load (store_kills.cpp) --------------------------

struct KillKey;

// The action file's kill keys for a load of the news area.
struct LoadKills {
  KeyFinder finder;  // the subject and author keys together
  KillKey* keys;     // the finder's owners
  int32_t keyCount;
  uint8_t* subjectLengths;  // of each record taken
  uint8_t* authorLengths;
  int32_t killed;  // records marked deleted
};

// Reads the action file's kill keys (the "Processing kill commands" step);
// false when there is no action file. End with EndLoadKills either way.
bool StartLoadKills(LoadKills* kills);
// Readies the search for a table of count records, tuned to a sample of the
// index (length 0: none); false when there is nothing to search for (or no
// memory for it).
bool MeetLoadKills(LoadKills* kills, int32_t count, const char* sample, size_t length);
// Marks deleted those of records first .. end - 1 of the table, just taken,
// that hold a kill key in their subject or author: their lines lie in place
// in text[0 .. length), and subjectLengths and authorLengths hold their
// lengths.
void KillInPiece(LoadKills* kills, int32_t first, int32_t end, const char* text, size_t length);
// The same for one record whose texts do not lie in place.
void KillInRecord(LoadKills* kills, ArticleEntry* a);
// Frees the keys.
void EndLoadKills(LoadKills* kills);
