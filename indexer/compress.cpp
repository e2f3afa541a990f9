// Spool compression: incoming.mai and incoming.nws rewritten in separator
// format without the killed articles, the index files written again with the
// new offsets, and incoming.idx written for the new news file. Only the files
// whose articles this run indexed are rewritten, and only while they still
// have the size the scan saw. A file holding an article that would not read
// back from separator format is left as it is, with its killed articles
// flagged. The new files are committed as one set (store/replace.h): any
// failure before the commit keeps the original files and the scan's index
// files; a stop during it is finished by the next run.
#include "indexer/compress.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "indexer/exit.h"
#include "indexer/scan.h"
#include "indexer/spool.h"
#include "indexer/write.h"
#include "store/names.h"
#include "store/newsindex.h"
#include "store/records.h"
#include "store/replace.h"
#include "store/separator.h"

namespace {

// One spool file being rewritten: its input and the replacement.
struct Rewrite {
  const ScannedFile* scanned;
  const char* name;
  const char* tempName;
  DosFile* input;
  ReplacementFile output;
  bool unfit;  // holds an article that separator format cannot keep: left as it is
};

// Only a file from which this run indexed articles is rewritten.
bool RewriteActive(const Rewrite* r) { return r->scanned->indexed && r->scanned->articles > 0; }

bool Compressing(const Rewrite* r) { return RewriteActive(r) && !r->unfit; }

// True when the file no longer has the size the scan saw (the fetching
// software appended meanwhile); says so on the error stream.
bool ChangedSinceScan(const Rewrite* r) {
  if (!RewriteActive(r)) return false;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, r->name);
  if (DosPathSize(path) == r->scanned->size) return false;
  fprintf(stderr,
          "\r\n%s changed while it was being indexed (new articles arrived?): not compressed.\r\n"
          "The index files of this run are valid; run tvkix again to index the rest.\r\n",
          r->name);
  return true;
}

void AbandonRewrite(Rewrite* r) {
  if (r->input) DosClose(r->input);
  r->input = nullptr;
  AbandonReplacement(&r->output);
}

int OpenRewrite(Rewrite* r) {
  if (!RewriteActive(r)) return 0;
  char path[INDEXER_PATH_SIZE];
  SpoolFilePath(path, r->name);
  r->input = DosOpen(path, "rb");
  if (!r->input) {
    fprintf(stderr, "\r\nCannot open %s\r\n", path);
    return -1;
  }
  if (BeginSpoolReplacement(&r->output, r->name, r->tempName) != 0) {
    fprintf(stderr, "\r\nCannot create %s\r\n", r->output.temp);
    return -1;
  }
  return 0;
}

// The file keeps its old form: its new copy is dropped.
void LeaveUncompressed(Rewrite* r, const SpoolArticle* article) {
  fprintf(stderr,
          "\r\nThe article at %" PRId64
          " of %s (\"%s\") would not read back from separator format: "
          "%s is left uncompressed.\r\n",
          article->offset, r->name, article->subject, r->name);
  AbandonRewrite(r);
  r->unfit = true;
}

// Copies one kept article between two separator lines. 0, or -1 when the copy
// came out short or a write failed.
int CopyKeptArticle(Rewrite* r, const SpoolArticle* article) {
  int result =
      DosSeek(r->input, article->offset, SEEK_SET) == 0 ? CopySeparated(r->input, r->output.file, article->length) : -1;
  if (result == 1) {
    LeaveUncompressed(r, article);
    return 0;
  }
  if (result != 0 || DosError(r->input)) {
    fprintf(stderr, "\r\nError copying the article at %" PRId64 " of %s\r\n", article->offset, r->name);
    return -1;
  }
  return 0;
}

int CopyGroup(Rewrite* r, const SpoolGroup* group, int* dots) {
  const SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article && Compressing(r); i++, article = article->next) {
    if (!(article->flags & ARTICLE_DELETED) && CopyKeptArticle(r, article) != 0) return -1;
    if (++*dots == 15) {
      fputc('.', stderr);
      *dots = 0;
    }
  }
  return 0;
}

// The kept articles of a compressed file take their new offsets, in the order
// they were copied. Returns the number of killed articles left out.
int64_t MoveToNewOffsets(Rewrite* r, int32_t begin, int32_t end, int64_t* kept) {
  int64_t position = 0, removed = 0;
  for (int32_t g = begin; g < end; g++) {
    SpoolGroup* group = &Groups.entries[g];
    SpoolArticle* article = group->list;
    for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next) {
      if (!Compressing(r)) {
        (*kept)++;
      } else if (article->flags & ARTICLE_DELETED) {
        removed++;
      } else {
        article->offset = position + SEPARATOR_LENGTH;
        position += article->length + 2 * SEPARATOR_LENGTH;
        (*kept)++;
      }
    }
  }
  return removed;
}

// The first kept article of a group: where the group starts in the new file.
const SpoolArticle* FirstKept(const SpoolGroup* group) {
  const SpoolArticle* article = group->list;
  for (int32_t i = 0; i < group->articleCount && article; i++, article = article->next)
    if (!(article->flags & ARTICLE_DELETED)) return article;
  return nullptr;
}

// incoming.idx for the new news file: one "N" line per news group that keeps
// an article, at its first kept article. Written before the index files,
// which change the counts. Returns 0, or -1; *empty when no line was written.
int PrepareNewsIndex(ReplacementFile* idx, bool* empty) {
  *empty = true;
  if (BeginSpoolReplacement(idx, kNewsIndexName, kIndexerNewsIndexTemp) != 0) {
    fprintf(stderr, "\r\nCannot create %s\r\n", idx->temp);
    return -1;
  }
  for (int32_t g = Groups.mailGroupCount; g < Groups.count; g++) {
    const SpoolArticle* first = FirstKept(&Groups.entries[g]);
    if (!first) continue;
    WriteNewsIndexEntry(idx->file, first->offset, Groups.entries[g].name);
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

void AbandonCompression(Compression* c) {
  AbandonRewrite(&c->mail);
  AbandonRewrite(&c->news);
  AbandonReplacement(&c->idx);
  AbandonReplacement(&c->tva);
  AbandonReplacement(&c->tvg);
}

// Copies every group's kept articles into its file's replacement, then moves
// the articles of the compressed files to their new offsets.
int CopyAllGroups(Compression* c) {
  int dots = 0;
  for (int32_t g = 0; g < Groups.count; g++) {
    Rewrite* r = g < Groups.mailGroupCount ? &c->mail : &c->news;
    if (Compressing(r) && CopyGroup(r, &Groups.entries[g], &dots) != 0) return -1;
  }
  int64_t kept = 0;
  int64_t removed = MoveToNewOffsets(&c->mail, 0, Groups.mailGroupCount, &kept) +
                    MoveToNewOffsets(&c->news, Groups.mailGroupCount, Groups.count, &kept);
  fprintf(stderr, "\r\nCompress complete. %" PRId64 " articles removed.\n\r", removed);
  Groups.totalArticles = kept;
  return 0;
}

int FinishDataFiles(Compression* c) {
  Rewrite* rewrites[] = {&c->mail, &c->news};
  for (Rewrite* r : rewrites) {
    if (!Compressing(r)) continue;
    DosClose(r->input);
    r->input = nullptr;
    if (FinishReplacement(&r->output) != 0) {
      fprintf(stderr, "\r\nError writing %s\r\n", r->output.target);
      return -1;
    }
  }
  return 0;
}

// Everything is written; the new files take their names together: the data
// files, incoming.idx (removed when no news remains) and the index files.
int CommitCompression(Compression* c) {
  ReplacementSet set = {};
  if (Compressing(&c->mail)) SetAddReplacement(&set, &c->mail.output);
  if (Compressing(&c->news)) {
    SetAddReplacement(&set, &c->news.output);
    if (!c->newsEmpty) {
      SetAddReplacement(&set, &c->idx);
    } else {
      AbandonReplacement(&c->idx);
      char path[INDEXER_PATH_SIZE];
      SpoolFilePath(path, kNewsIndexName);
      SetAddRemoval(&set, path);
    }
  }
  SetAddReplacement(&set, &c->tva);
  SetAddReplacement(&set, &c->tvg);
  const char* message = nullptr;
  int result = CommitSpoolSet(&set, &message);
  if (result == 0) return 0;
  fprintf(stderr, "\r\n%s\r\n", message);
  return -1;
}

int RunCompression(Compression* c) {
  if (ChangedSinceScan(&c->mail) || ChangedSinceScan(&c->news)) return -2;
  if (OpenRewrite(&c->mail) != 0 || OpenRewrite(&c->news) != 0) return -1;
  if (CopyAllGroups(c) != 0 || FinishDataFiles(c) != 0) return -1;
  if (!Compressing(&c->mail) && !Compressing(&c->news)) return 0;
  if (Compressing(&c->news) && PrepareNewsIndex(&c->idx, &c->newsEmpty) != 0) return -1;
  const char* message = nullptr;
  const bool skipKilled[2] = {Compressing(&c->mail), Compressing(&c->news)};
  if (PrepareIndexFiles(skipKilled, &c->tva, &c->tvg, &message) != 0) {
    fprintf(stderr, "\r\n%s\r\n", message);
    return -1;
  }
  if (ChangedSinceScan(&c->mail) || ChangedSinceScan(&c->news)) return -2;
  return CommitCompression(c);
}

}  // namespace

int CompressSpool() {
  fprintf(stderr, "Compressing files, please wait a moment...");
  Compression c = {};
  c.mail = Rewrite{&ScannedMail, kMailTextName, kIndexerMailTemp, nullptr, {}, false};
  c.news = Rewrite{&ScannedNews, kNewsTextName, kIndexerNewsTemp, nullptr, {}, false};
  int result = RunCompression(&c);
  AbandonCompression(&c);
  return result;
}
