// Spool compression: incoming.mai and incoming.nws rewritten in separator
// format without the killed articles, the index files written again with the
// new offsets, and incoming.idx written for the new news file. Only the files
// whose articles this run indexed are rewritten, and only while they still
// have the size the scan saw; any failure keeps the original files and the
// scan's index files, and leaves no temporary file behind.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/indexer.h"
#include "store/headers.h"
#include "store/records.h"

namespace {

// One spool file being rewritten: its input and the replacement.
struct Rewrite {
  const ScannedFile* scanned;
  const char* name;
  DosFile* input;
  ReplacementFile output;
  int64_t written;  // bytes in the replacement so far
};

// Only a file from which this run indexed articles is rewritten.
bool Active(const Rewrite* r)
{
  return r->scanned->indexed && r->scanned->articles > 0;
}

// True when the file no longer has the size the scan saw (the fetching
// software appended meanwhile); says so on the error stream.
bool ChangedSinceScan(const Rewrite* r)
{
  if (!Active(r)) return false;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, r->name);
  if (DosPathSize(path) == r->scanned->size) return false;
  fprintf(stderr,
          "\r\n%s changed while it was being indexed (new articles arrived?): not compressed.\r\n"
          "The index files of this run are valid; run tvkix again to index the rest.\r\n",
          r->name);
  return true;
}

void AbandonRewrite(Rewrite* r)
{
  if (r->input) DosClose(r->input);
  r->input = nullptr;
  AbandonReplacement(&r->output);
}

int OpenRewrite(Rewrite* r, const char* tempName)
{
  if (!Active(r)) return 0;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, r->name);
  r->input = DosOpen(path, "rb");
  if (!r->input) {
    fprintf(stderr, "\r\nCannot open %s\r\n", path);
    return -1;
  }
  if (BeginReplacement(&r->output, r->name, tempName) != 0) {
    fprintf(stderr, "\r\nCannot create %s\r\n", r->output.temp);
    return -1;
  }
  return 0;
}

// Copies one kept article between two separator lines; its offset becomes
// the new one. 0, or -1 when the copy came out short or a write failed.
int CopyKeptArticle(Rewrite* r, SpoolArticle* article)
{
  if (DosSeek(r->input, article->offset, SEEK_SET) != 0) return -1;
  DosWrite(kSeparator, SEPARATOR_LENGTH, r->output.file);
  int64_t copied = 0;
  int result = CopyArticle(r->input, r->output.file, article->length, nullptr, &copied);
  DosWrite(kSeparator, SEPARATOR_LENGTH, r->output.file);
  if (result != 0 || copied != article->length || DosError(r->output.file) || DosError(r->input)) {
    fprintf(stderr, "\r\nError copying the article at %" PRId64 " of %s\r\n", article->offset, r->name);
    return -1;
  }
  article->offset = r->written + SEPARATOR_LENGTH;
  r->written += article->length + 2 * SEPARATOR_LENGTH;
  return 0;
}

struct CopyCounts {
  int64_t kept;
  int64_t removed;
  int dots;
};

int CopyGroup(Rewrite* r, const SpoolGroup* group, CopyCounts* counts)
{
  SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next) {
    if (article->flags & ARTICLE_DELETED) {
      counts->removed++;
    } else {
      if (CopyKeptArticle(r, article) != 0) return -1;
      counts->kept++;
    }
    if (++counts->dots == 15) {
      fputc('.', stderr);
      counts->dots = 0;
    }
  }
  return 0;
}

// The first kept article of a group: where the group starts in the new file.
const SpoolArticle* FirstKept(const SpoolGroup* group)
{
  const SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next)
    if (!(article->flags & ARTICLE_DELETED)) return article;
  return nullptr;
}

// incoming.idx for the new news file: one "N" line per news group that keeps
// an article, at its first kept article. Written before the index files,
// which change the counts. Returns 0, or -1; *empty when no line was written.
int PrepareNewsIndex(ReplacementFile* idx, bool* empty)
{
  *empty = true;
  if (BeginReplacement(idx, "incoming.idx", "incoming.xxi") != 0) {
    fprintf(stderr, "\r\nCannot create %s\r\n", idx->temp);
    return -1;
  }
  for (int32_t g = Groups.mailGroupCount; g < Groups.count; g++) {
    const SpoolArticle* first = FirstKept(&Groups.entries[g]);
    if (!first) continue;
    DosPrintf(idx->file, "N %08" PRId64 " %s\r\n", first->offset, Groups.entries[g].name);
    *empty = false;
  }
  if (FinishReplacement(idx) != 0) {
    fprintf(stderr, "\r\nError writing %s\r\n", idx->target);
    return -1;
  }
  return 0;
}

struct Compression {
  Rewrite mail;
  Rewrite news;
  ReplacementFile idx;
  ReplacementFile tva;
  ReplacementFile tvg;
  bool newsEmpty;
};

void AbandonCompression(Compression* c)
{
  AbandonRewrite(&c->mail);
  AbandonRewrite(&c->news);
  AbandonReplacement(&c->idx);
  AbandonReplacement(&c->tva);
  AbandonReplacement(&c->tvg);
}

// Copies every group's kept articles into its file's replacement.
int CopyAllGroups(Compression* c)
{
  CopyCounts counts = {};
  for (int32_t g = 0; g < Groups.count; g++) {
    Rewrite* r = g < Groups.mailGroupCount ? &c->mail : &c->news;
    if (!Active(r)) continue;
    if (CopyGroup(r, &Groups.entries[g], &counts) != 0) return -1;
  }
  fprintf(stderr, "\r\nCompress complete. %" PRId64 " articles removed.\n\r", counts.removed);
  Groups.totalArticles = counts.kept;
  return 0;
}

int FinishDataFiles(Compression* c)
{
  Rewrite* rewrites[] = {&c->mail, &c->news};
  for (Rewrite* r : rewrites) {
    if (!Active(r)) continue;
    DosClose(r->input);
    r->input = nullptr;
    if (FinishReplacement(&r->output) != 0) {
      fprintf(stderr, "\r\nError writing %s\r\n", r->output.target);
      return -1;
    }
  }
  return 0;
}

// Everything is written; the new files take their names: the data files and
// incoming.idx first (removed when no news remains), the index files last, so
// that a failure part way leaves data that a plain run can index again.
int CommitDataFiles(Compression* c)
{
  Rewrite* rewrites[] = {&c->mail, &c->news};
  for (Rewrite* r : rewrites) {
    if (Active(r) && CommitReplacement(&r->output) != 0) {
      fprintf(stderr, "\r\nCannot replace %s\r\n", r->output.target);
      return -1;
    }
  }
  if (!Active(&c->news)) return 0;
  if (!c->newsEmpty) {
    if (CommitReplacement(&c->idx) == 0) return 0;
    fprintf(stderr, "\r\nCannot replace %s\r\n", c->idx.target);
    return -1;
  }
  AbandonReplacement(&c->idx);
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, "incoming.idx");
  if (DosIsFile(path) && DosRemove(path) != 0) {
    fprintf(stderr, "\r\nCannot remove %s\r\n", path);
    return -1;
  }
  return 0;
}

int CommitCompression(Compression* c)
{
  const char* message = nullptr;
  if (CommitDataFiles(c) == 0 && CommitIndexFiles(&c->tva, &c->tvg, &message) == 0) return 0;
  if (message) fprintf(stderr, "\r\n%s\r\n", message);
  fprintf(stderr, "Some spool files were replaced; run tvkix again to index them.\r\n");
  return -1;
}

int RunCompression(Compression* c)
{
  if (ChangedSinceScan(&c->mail) || ChangedSinceScan(&c->news)) return -2;
  if (OpenRewrite(&c->mail, "incoming.xxm") != 0 || OpenRewrite(&c->news, "incoming.xxn") != 0) return -1;
  if (CopyAllGroups(c) != 0 || FinishDataFiles(c) != 0) return -1;
  if (Active(&c->news) && PrepareNewsIndex(&c->idx, &c->newsEmpty) != 0) return -1;
  const char* message = nullptr;
  if (PrepareIndexFiles(true, &c->tva, &c->tvg, &message) != 0) {
    fprintf(stderr, "\r\n%s\r\n", message);
    return -1;
  }
  if (ChangedSinceScan(&c->mail) || ChangedSinceScan(&c->news)) return -2;
  return CommitCompression(c);
}

}  // namespace

int CompressSpool()
{
  fprintf(stderr, "Compressing files, please wait a moment...");
  Compression c = {};
  c.mail.scanned = &ScannedMail;
  c.mail.name = "incoming.mai";
  c.news.scanned = &ScannedNews;
  c.news.name = "incoming.nws";
  int result = RunCompression(&c);
  AbandonCompression(&c);
  return result;
}
