// Fuzz target: the header readers. The input is an article: ReadHeaders and
// the indexer's mail header parser read it from a file, with and without a
// limit, and must take the same subject and author, and so must
// ReadHeadersFrom on the same bytes in memory (whole, or cut where it says it
// needs no more); ExtractName,
// SkipReplyPrefix and SubjectCompare take its text.
#include <cstdint>
#include <cstring>
#include <string>

#include "indexer/mailheaders.h"
#include "store/headers.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string Article;

// ReadHeadersFrom on the article's bytes up to limit, whole and cut short.
void SameFromMemory(int64_t limit, bool recipientMode, const char* subject, const char* author) {
  size_t count = limit < 0 || static_cast<size_t>(limit) > Article.size() ? Article.size() : static_cast<size_t>(limit);
  char memorySubject[HEADER_TEXT_SIZE], memoryAuthor[HEADER_TEXT_SIZE];
  for (size_t cut : {count, count / 2}) {
    bool whole = cut == count;
    if (!ReadHeadersFrom(Article.data(), cut, whole, memorySubject, memoryAuthor, recipientMode)) {
      if (whole) abort();
      continue;
    }
    if (strcmp(subject, memorySubject) != 0 || strcmp(author, memoryAuthor) != 0) abort();
    // The subject alone comes out the same.
    if (!ReadHeadersFrom(Article.data(), cut, whole, memorySubject, nullptr, recipientMode) ||
        strcmp(subject, memorySubject) != 0)
      abort();
  }
}

void ReadFromFile(int64_t limit, bool recipientMode) {
  DosFile* f = DosOpen("c:\\spool\\article", "rb");
  if (!f) return;
  char subject[HEADER_TEXT_SIZE], author[HEADER_TEXT_SIZE];
  ReadHeaders(f, subject, author, recipientMode, limit);
  if (strlen(subject) >= HEADER_TEXT_SIZE || strlen(author) >= HEADER_TEXT_SIZE) abort();
  SameFromMemory(limit, recipientMode, subject, author);
  DosRewind(f);
  char mailSubject[HEADER_TEXT_SIZE], mailAuthor[HEADER_TEXT_SIZE];
  (void)ParseMailHeaders(f, mailSubject, mailAuthor, limit < 0 ? INT64_MAX / 2 : limit);
  if (strlen(mailSubject) >= HEADER_TEXT_SIZE || strlen(mailAuthor) >= HEADER_TEXT_SIZE) abort();
  // Both programs' header readers take the same texts from every header.
  if (!recipientMode && (strcmp(subject, mailSubject) != 0 || strcmp(author, mailAuthor) != 0)) abort();
  DosClose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::WriteHostFile("spool/article", text);
  Article = text;
  ReadFromFile(-1, (data[0] & 1) != 0);
  ReadFromFile(static_cast<int64_t>(data[0]), (data[0] & 2) != 0);
  const char* name = ExtractName(text.c_str());
  if (strlen(name) >= HEADER_TEXT_SIZE) abort();
  size_t half = text.size() / 2;
  std::string a = text.substr(0, half), b = text.substr(half);
  (void)SubjectCompare(a.c_str(), b.c_str());
  (void)SkipReplyPrefix(text.c_str());
  return 0;
}
