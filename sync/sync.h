// tvksync, the fetch-and-send program: its settings and the operations of
// one run. It drives the transport programs the user already has (fetchmail,
// getmail, slrnpull, msmtp, inews...) and moves what they bring into the
// spool, and the spool's queue out through them. It speaks no network
// protocol itself. The reader is kept out by the spool's lock tvk.lck.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The run's settings: [TVK] spool, and the section [TVKSYNC]. A command that
// is empty is not run (that part of the run is skipped). Directories are host
// paths.
struct SyncSettings {
  std::string spool;      // DOS path of the spool directory, as in [TVK]
  std::string spoolHost;  // its host path
  std::string mailFetch;  // delivers new mail into the maildir $TVKSYNC_MAILDIR
  std::string newsFetch;  // leaves new articles in the slrnpull-style spool $TVKSYNC_NEWS
  std::string mailSend;   // reads one message on standard input (sendmail -t)
  std::string newsPost;   // reads one article on standard input (inews -h)
  std::string mailDir;    // host path of the maildir the mail fetch delivers into
  std::string newsDir;    // host path of the news fetch's root directory
  std::string indexer;    // command that runs tvkix
};

// What a run did, for the summary line.
struct SyncCounts {
  int mail = 0;      // messages appended to incoming.mai
  int news = 0;      // articles merged into incoming.nws
  int sent = 0;      // queued files sent and renamed outgoing.s*
  int refused = 0;   // queued files a command refused (still queued)
  int failures = 0;  // commands or steps that failed otherwise
};

extern const char SyncConfigPath[];  // "c:\_dat\tvk.cfg"
extern const char SyncSection[];     // "TVKSYNC"

// ---- settings.cpp ----
// Reads the settings; programPath is argv[0] (the indexer is looked for
// beside it). 0; -1 when the file is missing; -2 (message printed) when
// spool is not set.
int ReadSyncSettings(SyncSettings* settings, const char* programPath);
// The path of a program found in PATH, or "" when there is none.
std::string FindProgram(const char* name);
// Default commands for the programs found on this machine.
std::string DefaultMailFetch(const char* programPath);
// This program's own path (through /proc/self/exe), or programPath.
std::string SelfPath(const char* programPath);
std::string DefaultNewsFetch();
std::string DefaultMailSend();
std::string DefaultNewsPost();

// ---- firstconfig.cpp ----
// Writes a first, commented configuration file when none exists. 0 written,
// 1 a file already exists, -1 it could not be written.
int WriteFirstConfig();

// ---- run.cpp ----
struct CommandResult {
  int status;        // exit status; -1 when it could not be started
  std::string tail;  // the last lines the command printed (stdout and stderr)
};
// Runs command through /bin/sh with standard input from inputPath (a host
// path; /dev/null when empty) and its output kept, the environment
// variables TVKSYNC_MAILDIR and TVKSYNC_NEWS set from settings.
CommandResult RunCommand(const SyncSettings& settings, const std::string& command, const std::string& inputPath);

// ---- mailbox.cpp ----
// Appends every message of the maildir to incoming.mai, whole and quoted,
// under the mailbox lock, then removes them from the maildir. Returns the
// count appended, or -1 (message printed; incoming.mai as it was, the maildir
// kept).
int AppendFetchedMail(const SyncSettings& settings);
// Undoes an append a stopped run left unfinished (its record incoming.xsp).
void FinishPendingAppend(const SyncSettings& settings);
// -deliver: stores the message on standard input in the maildir. 0 or -1.
int DeliverToMaildir(const std::string& mailDir);
// mboxrd quoting: true when a line (without its line end) must get one more '>'.
bool NeedsFromQuote(const char* line, size_t length);

// ---- newsmerge.cpp ----
// The groups incoming.jn lists, in its order: the first word of every line
// that is not blank or a '#' comment.
std::vector<std::string> ReadSubscriptions(const SyncSettings& settings);
// Writes slrnpull.conf in the news directory from the subscriptions. 0 or -1.
int WriteSlrnpullConf(const SyncSettings& settings, const std::vector<std::string>& groups);
// Merges the articles of the subscribed groups found in the news directory
// into incoming.nws (separator format) and incoming.idx, by temporary files
// and rename, then removes them from the news directory. The count merged,
// or -1 (message printed; the spool and the news directory as they were).
int MergeFetchedNews(const SyncSettings& settings, const std::vector<std::string>& groups);

// ---- send.cpp ----
// Sends every queued outgoing.mNN and outgoing.nNN; adds to counts.
void SendQueue(const SyncSettings& settings, SyncCounts* counts);
