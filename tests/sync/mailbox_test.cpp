// The mailbox append of fetched mail: ">From " quoting, the line ends of the
// mailbox it joins, and taking back an append a stopped run left unfinished.
#include <gtest/gtest.h>

#include <cstring>

#include "sync/sync.h"
#include "tests/support/e2e.h"

namespace {

TEST(SyncMailbox, FromQuoting) {
  struct Case {
    const char* line;
    bool quoted;
  } cases[] = {
      {"From here", true},  {">From here", true}, {">>>From x", true}, {"From", false},
      {"from here", false}, {" From x", false},   {"> From x", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(NeedsFromQuote(c.line, strlen(c.line)), c.quoted) << c.line;
}

struct MailSpool {
  TempDrive drive;
  SyncSettings settings;
  MailSpool() {
    settings.spoolHost = drive.Path("spool");
    settings.mailDir = drive.Path("maildir");
    MakeDir(settings.spoolHost);
    for (const char* dir : {"maildir", "maildir/new", "maildir/cur", "maildir/tmp"}) MakeDir(drive.Path(dir));
  }
  std::string Mailbox() const { return ReadFile(settings.spoolHost + "/incoming.mai"); }
};

TEST(SyncMailbox, JoinsAnLfMailboxWithLfLinesAndTakesMessagesInNameOrder) {
  MailSpool s;
  WriteFile(s.settings.spoolHost + "/incoming.mai", "From a Mon Mar  3 09:00:00 2003\nSubject: Old\n\nold");
  WriteFile(s.settings.mailDir + "/new/2.b", "From x@y Tue Mar  4 10:00:00 2003\r\nSubject: Two\r\n\r\n");
  WriteFile(s.settings.mailDir + "/cur/1.a", "Subject: One\r\n\r\nFrom me\r\n");
  EXPECT_EQ(AppendFetchedMail(s.settings), 2);
  std::string box = s.Mailbox();
  // The old last line gets its line end; message 1.a gets a "From " line, 2.b keeps its own.
  size_t one = box.find("\nFrom MAILER-DAEMON ");
  ASSERT_NE(one, std::string::npos) << box;
  EXPECT_EQ(box.substr(0, one + 1), "From a Mon Mar  3 09:00:00 2003\nSubject: Old\n\nold\n");
  std::string rest = box.substr(box.find('\n', one + 1) + 1);
  EXPECT_EQ(rest, "Subject: One\n\n>From me\n\nFrom x@y Tue Mar  4 10:00:00 2003\nSubject: Two\n\n\n");
  EXPECT_TRUE(ListDir(s.settings.mailDir + "/new").empty());
  EXPECT_TRUE(ListDir(s.settings.mailDir + "/cur").empty());
  EXPECT_EQ(AppendFetchedMail(s.settings), 0);
  EXPECT_EQ(s.Mailbox(), box);
}

// What a stopped run leaves: the record (old size, new size, where the hidden
// 'F' goes, the maildir files taken) and the mailbox as far as it got. The
// next run finishes a whole append and takes back any other, so each message
// arrives once.
TEST(SyncMailbox, AnAppendAStopLeftIsFinishedOrTakenBack) {
  const std::string old = "From a Mon Mar  3 09:00:00 2003\r\nSubject: Old\r\n\r\nold\r\n\r\n";
  const std::string added = "From MAILER-DAEMON Tue Mar  4 10:00:00 2003\r\nSubject: New\r\n\r\nhi\r\n\r\n";
  struct Case {
    const char* name;
    std::string mailbox;  // as the stop left it
    bool complete;
  } cases[] = {
      {"cut short", old + "XFrom MAILER-DAEMON Tue Mar  4 10:00:00 2003\r\nSubj", false},
      {"written, start still hidden", old + "X" + added.substr(1), false},
      {"written and shown", old + added, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MailSpool s;
    std::string message = s.settings.mailDir + "/new/1.a";
    WriteFile(message, "Subject: New\r\n\r\nhi\r\n");
    WriteFile(s.settings.spoolHost + "/incoming.mai", c.mailbox);
    WriteFile(s.settings.spoolHost + "/incoming.xsp", std::to_string(old.size()) + " " +
                                                          std::to_string(old.size() + added.size()) + " " +
                                                          std::to_string(old.size()) + "\n" + message + "\n");
    FinishPendingAppend(s.settings);
    EXPECT_FALSE(FileExists(s.settings.spoolHost + "/incoming.xsp"));
    EXPECT_EQ(s.Mailbox(), c.complete ? old + added : old);
    EXPECT_EQ(FileExists(message), !c.complete);
    // The next append brings what is still in the maildir, once.
    EXPECT_EQ(AppendFetchedMail(s.settings), c.complete ? 0 : 1);
    std::string box = s.Mailbox();
    EXPECT_EQ(box.substr(0, old.size() + 5), old + "From ");
    EXPECT_EQ(box.substr(box.size() - 24), "\r\nSubject: New\r\n\r\nhi\r\n\r\n");
    EXPECT_EQ(box.find("Subject: New"), box.rfind("Subject: New"));
  }
}

TEST(SyncMailbox, DeliveryStoresStandardInputInTheMaildir) {
  TempDrive drive;
  std::string maildir = drive.Path("md");
  WriteFile(drive.Path("msg"), "Subject: Via fetchmail\n\nbody\n");
  RunResult r = RunProgram("/bin/sh", {"-c", "'" + BinaryPath("tvksync") + "' -deliver < '" + drive.Path("msg") + "'"},
                           drive, {{"TVKSYNC_MAILDIR", maildir}});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> delivered = ListDir(maildir + "/new");
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(ReadFile(maildir + "/new/" + delivered[0]), "Subject: Via fetchmail\n\nbody\n");
  EXPECT_TRUE(ListDir(maildir + "/tmp").empty());
}

}  // namespace
