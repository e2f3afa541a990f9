// tvksync: the run. Takes the spool's lock (refusing while the reader holds
// it), fetches mail and news through the configured commands and brings them
// into the spool, sends the queue, runs tvkix when anything arrived, prints
// a summary and releases the lock.
//
// Exit status: 0 all done; 1 nothing done (reader running, no usable
// configuration, bad argument); 2 done, but something was refused or failed
// (the summary and the lines before it say what).
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/config.h"
#include "kit/dos.h"
#include "sync/sync.h"

namespace {

char LockHostPath[1024];

void ReleaseLockOnSignal(int signal) {
  unlink(LockHostPath);
  _exit(128 + signal);
}

int Usage() {
  fprintf(stderr,
          "Usage: tvksync          fetch mail and news, send the queue, run tvkix\n"
          "       tvksync -init    only write a first configuration when there is none\n"
          "       tvksync -deliver store the message on standard input in the maildir\n"
          "                        (the mail delivery command for fetchmail)\n");
  return 1;
}

// Takes tvk.lck. 0, or -1 (message printed).
int TakeLock(const SyncSettings& settings) {
  std::string lock = settings.spool + "\\tvk.lck";
  DosMkdir(settings.spool.c_str());
  if (DosCreateNew(lock.c_str()) != 0) {
    if (DosIsFile(lock.c_str()))
      fprintf(stderr,
              "tvksync: the spool is in use: tvk.lck exists in %s (tvk is running, or a run\n"
              "stopped without removing it). Try again when tvk has ended.\n",
              settings.spoolHost.c_str());
    else
      fprintf(stderr, "tvksync: cannot create the lock file in %s\n", settings.spoolHost.c_str());
    return -1;
  }
  DosHostPath(lock.c_str(), LockHostPath, sizeof LockHostPath);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, ReleaseLockOnSignal);
  return 0;
}

void ReleaseLock() {
  for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
  unlink(LockHostPath);
}

// A fetch command's exit status; fetchmail's 1 means only that no mail was waiting.
bool FetchFailed(const std::string& command, const CommandResult& r) {
  if (r.status == 0) return false;
  return !(r.status == 1 && command.compare(0, 9, "fetchmail") == 0);
}

void Fetch(const SyncSettings& settings, const char* what, const std::string& command, SyncCounts* counts) {
  CommandResult r = RunCommand(settings, command, "");
  if (!FetchFailed(command, r)) return;
  fprintf(stderr, "tvksync: fetching %s: '%s' ended with status %d:\n%s\n", what, command.c_str(), r.status,
          r.tail.c_str());
  counts->failures++;
}

void FetchMail(const SyncSettings& settings, SyncCounts* counts) {
  for (const char* sub : {"", "/tmp", "/new", "/cur"}) mkdir((settings.mailDir + sub).c_str(), 0700);
  if (!settings.mailFetch.empty()) Fetch(settings, "mail", settings.mailFetch, counts);
  int appended = AppendFetchedMail(settings);
  if (appended < 0)
    counts->failures++;
  else
    counts->mail += appended;
}

void FetchNews(const SyncSettings& settings, SyncCounts* counts) {
  std::vector<std::string> groups = ReadSubscriptions(settings);
  if (groups.empty()) return;
  if (!settings.newsFetch.empty()) {
    if (WriteSlrnpullConf(settings, groups) != 0) {
      fprintf(stderr, "tvksync: cannot write %s/slrnpull.conf\n", settings.newsDir.c_str());
      counts->failures++;
    } else {
      Fetch(settings, "news", settings.newsFetch, counts);
    }
  }
  int merged = MergeFetchedNews(settings, groups);
  if (merged < 0)
    counts->failures++;
  else
    counts->news += merged;
}

void RunIndexer(const SyncSettings& settings, SyncCounts* counts) {
  fflush(stdout);
  int status = DosSystem(settings.indexer.c_str());
  if (status == 0) return;
  fprintf(stderr, "tvksync: '%s' ended with status %d\n", settings.indexer.c_str(), status);
  counts->failures++;
}

int Run(const char* programPath) {
  int written = WriteFirstConfig();
  if (written == 0) {
    printf("tvksync: look it over, then run tvksync again\n");
    return 1;
  }
  SyncSettings settings;
  int read = ReadSyncSettings(&settings, programPath);
  if (read == -1) fprintf(stderr, "tvksync: cannot read %s\n", SyncConfigPath);
  if (read != 0 || TakeLock(settings) != 0) return 1;
  FinishPendingAppend(settings);
  SyncCounts counts;
  FetchMail(settings, &counts);
  FetchNews(settings, &counts);
  SendQueue(settings, &counts);
  if (counts.mail + counts.news > 0) RunIndexer(settings, &counts);
  ReleaseLock();
  printf("tvksync: fetched %d mail and %d news; sent %d, refused %d\n", counts.mail, counts.news, counts.sent,
         counts.refused);
  return counts.refused + counts.failures > 0 ? 2 : 0;
}

// -deliver: the maildir named by the running tvksync, else the configured one.
int Deliver(const char* programPath) {
  const char* dir = getenv("TVKSYNC_MAILDIR");
  SyncSettings settings;
  if ((!dir || !*dir) && ReadSyncSettings(&settings, programPath) != 0) return 75;  // EX_TEMPFAIL: keep it
  std::string maildir = dir && *dir ? dir : settings.mailDir;
  if (DeliverToMaildir(maildir) == 0) return 0;
  fprintf(stderr, "tvksync: cannot store the message in %s\n", maildir.c_str());
  return 75;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 1) return Run(argv[0]);
  if (argc == 2 && strcmp(argv[1], "-deliver") == 0) return Deliver(argv[0]);
  if (argc == 2 && strcmp(argv[1], "-init") == 0) {
    int written = WriteFirstConfig();
    if (written == 1) printf("tvksync: %s exists already; left as it is\n", SyncConfigPath);
    return written < 0 ? 1 : 0;
  }
  return Usage();
}
