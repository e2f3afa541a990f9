// Index records shared by the indexer and the reader: the group index
// (incoming.tvg, folders.tvg) and the article index (incoming.tva, <folder>.tva),
// their writers and validating readers, and the separator line.
//
// Group index: "%05d\r\n" count line, then "%05d %03d %s %s\r\n" group lines
// (article count, type & 0x0F, file base name, group name).
// Article index: three lines per article: subject, author, "%ld %d %ld"
// (length >= 1, flags 0..255, offset >= 0).
// Offsets and lengths are 64-bit inside the programs; the text is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/dos.h"

extern const char kVersion[];              // "4.3b2"
extern const unsigned char kSeparator[6];  // 01 01 01 01 CR LF
enum { SEPARATOR_LENGTH = 6 };

enum { GROUP_NEWS = 0x01, GROUP_MAIL = 0x02 };
enum { ARTICLE_READ = 0x01, ARTICLE_DELETED = 0x02, ARTICLE_FILED = 0x04, ARTICLE_OWN = 0x08 };

// Largest count a group line or the count line can hold.
enum { MAX_GROUP_COUNT = 99999 };

int WriteGroupCount(DosFile* stream, long count);
int WriteGroupLine(DosFile* stream, long count, int type, const char* groupName, const char* fileBase);
int WriteArticleRecord(DosFile* stream, const char* subject, const char* author, int64_t length, int flags,
                       int64_t offset);

// mode 0: count line only; 1: texts are views into a static buffer the next call
// overwrites; 2: texts are MemStrDup copies the caller frees. fileBase is
// nullptr when the line has none. Returns 0, -1 (out of memory) or -2 (end of
// file or invalid line).
int ReadGroupLine(DosFile* stream, int mode, long* count, int* type, char** groupName, char** fileBase);
// subject and author are MemStrDup copies the caller frees. 0, -1 or -2.
int ReadArticleRecord(DosFile* stream, char** subject, char** author, int64_t* length, int* flags, int64_t* offset);

// One block for the texts of many article records, so that a large index
// needs no allocation per text. The caller allocates base (size bytes, used
// 0) and frees it as a whole; texts in it are never freed one by one.
struct TextPool {
  char* base;
  size_t size;
  size_t used;
};
// As ReadArticleRecord, but subject and author are put into pool; a text
// that does not fit is a MemStrDup-like copy as there. A failed record gives
// its room back. Free each text with MemFree only when !InTextPool.
int ReadArticleRecordInPool(DosFile* stream, TextPool* pool, char** subject, char** author, int64_t* length, int* flags,
                            int64_t* offset);
bool InTextPool(const TextPool* pool, const char* text);

// An article index read whole into memory, taken record by record in place:
// texts become views into it, each ended by a NUL written over its line end.
// end[0] must be writable, for the NUL after a last line without line end.
// Lines are as the stream readers deliver them from a binary stream (a text
// stream's bytes as DosRead gives them read the same).
struct IndexBlock {
  char* at;
  char* end;
  // Kept by TakeArticleRecord: the line feeds among the 64 bytes from window
  // on, one bit each (window is null until then).
  const char* window = nullptr;
  uint64_t feeds = 0;
};
// As ReadArticleRecord, but subject and author point into the block; nothing
// is allocated. 0, or -2 (end of the block or invalid record: stop there).
// subjectLength and authorLength, when given, get the texts' lengths.
int TakeArticleRecord(IndexBlock* block, char** subject, char** author, int64_t* length, int* flags, int64_t* offset,
                      size_t* subjectLength = nullptr, size_t* authorLength = nullptr);
