// Fuzz target: tvksync bringing outside input into the spool. The input is
// an old incoming.mai, a fetched mail message and a fetched news article
// (cut at the marker). The message must join the mailbox as exactly one new
// message (its "From " lines quoted), behind the old bytes unchanged; the
// article must join its group's region of the separator-format news file, or
// be refused and left where it was, with the file unchanged.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "sync/sync.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const std::string kSeparator = "\x01\x01\x01\x01\r\n";
const std::string kOldArticle = "Path: x\r\nSubject: Old\r\n\r\nold\r\n";

// Lines that begin with "From " where the indexer looks for them.
int MessageStarts(const std::string& box) {
  int starts = 0;
  size_t at = 0;
  while (at < box.size()) {
    if (box.compare(at, 5, "From ") == 0) starts++;
    size_t lf = box.find('\n', at);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return starts;
}

SyncSettings Settings() {
  SyncSettings s;
  s.spool = "c:\\spool";
  s.spoolHost = fuzz::HostPath("spool");
  s.mailDir = fuzz::HostPath("mail");
  s.newsDir = fuzz::HostPath("news");
  return s;
}

void CheckMail(const SyncSettings& s, const std::string& oldBox, const std::string& message) {
  fuzz::ClearHostDir("mail/new");
  fuzz::WriteHostFile("mail/new/1.fuzz", message);
  if (!oldBox.empty()) fuzz::WriteHostFile("spool/incoming.mai", oldBox);
  int appended = AppendFetchedMail(s);
  std::string box = fuzz::ReadHostFile("spool/incoming.mai");
  if (appended != 1 || box.compare(0, oldBox.size(), oldBox) != 0) abort();
  if (MessageStarts(box) != MessageStarts(oldBox) + 1) abort();
  if (fuzz::HostFileExists("mail/new/1.fuzz") || fuzz::HostFileExists("spool/incoming.xsp")) abort();
}

void CheckNews(const SyncSettings& s, const std::string& article) {
  fuzz::ClearHostDir("news/news/a/b");
  fuzz::WriteHostFile("news/news/a/b/1", article);
  const std::string oldNews = kSeparator + kOldArticle + kSeparator;
  fuzz::WriteHostFile("spool/incoming.nws", oldNews);
  fuzz::WriteHostFile("spool/incoming.idx", "N 00000006 a.b\r\n");
  int merged = MergeFetchedNews(s, {"a.b"});
  std::string news = fuzz::ReadHostFile("spool/incoming.nws");
  if (fuzz::ReadHostFile("spool/incoming.idx") != "N 00000006 a.b\r\n") abort();
  if (merged == 0) {
    if (news != oldNews || !fuzz::HostFileExists("news/news/a/b/1")) abort();
    return;
  }
  if (merged != 1 || fuzz::HostFileExists("news/news/a/b/1")) abort();
  if (news.compare(0, oldNews.size(), oldNews) != 0) abort();
  std::string added = news.substr(oldNews.size());
  if (added.size() < 2 * kSeparator.size() || added.compare(0, 6, kSeparator) != 0 ||
      added.compare(added.size() - 6, 6, kSeparator) != 0)
    abort();
  std::string text = added.substr(6, added.size() - 12);
  // The article as CR LF lines, whole, and nothing else.
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) abort();
  if (text.size() < 2 || text.compare(text.size() - 2, 2, "\r\n") != 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> parts = fuzz::SplitInput(data, size, 3);
  parts.resize(3);
  static bool made = false;
  if (!made) {
    for (const char* dir : {"mail/new", "mail/cur", "mail/tmp", "news/news/a/b"})
      std::filesystem::create_directories(fuzz::HostPath(dir));
    made = true;
  }
  fuzz::ClearHostDir("spool");
  SyncSettings s = Settings();
  CheckMail(s, parts[0], parts[1]);
  CheckNews(s, parts[2]);
  return 0;
}
