// The compose dialog drawn by the real tvk for a reply by mail, a new post in
// the selected group and the re-send of an own message, compared pixel for
// pixel with the committed pictures: labels, positions and sizes of the
// fields, check boxes and buttons, the title and the focused item.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e.h"
#include "tests/support/golden.h"
#include "tests/support/spool_model.h"

namespace {

const char kMail[] =
    "From carol@example.org Mon Mar  3 09:00:00 2003\r\n"
    "From: Carol <carol@example.org>\r\n"
    "Subject: Plans\r\n"
    "\r\n"
    "Body.\r\n";

const char kNews[] =
    "From: Dave <dave@example.org>\r\n"
    "Newsgroups: alt.a\r\n"
    "Subject: Chess\r\n"
    "\r\n"
    "Move one.\r\n";

const char kOwn[] =
    "Newsgroups: alt.a\r\n"
    "Cc: Bob <bob@example.org>\r\n"
    "Subject: Openings\r\n"
    "\r\n"
    "My text.\r\n";

TEST(ComposeDialogPictures, MailNewsAndOwnMatchTheGoldenOnes) {
  TempDrive drive;
  drive.WriteConfig(
      "[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n"
      "resume=0\r\ndelreadnews=0\r\neditor=true\r\n");
  MakeDir(drive.Path("sp"));
  MakeDir(drive.Path("fo"));
  WriteFile(drive.Path("sp/incoming.mai"), kMail);
  WriteFile(drive.Path("sp/incoming.nws"), kSep + std::string(kNews) + kSep);
  WriteFile(drive.Path("sp/incoming.idx"), "N 00000006 alt.a\r\n");
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  WriteFile(drive.Path("sp/outgoing.n05"), kOwn);
  // A reply by mail from the article list (focus on Cc), a new post in the
  // selected news group (focus on Subject), the own news article re-sent from
  // the replies area (focus on OK); each cancelled with F9.
  WriteFile(drive.Path("keys.txt"),
            "Enter R snap:mail F9 Esc Down R snap:news F9 Esc F3 Enter R snap:own F9 Esc Esc Q\n");
  MakeDir(drive.Path("snaps"));
  RunResult run = RunProgram(
      "tvk", {}, drive,
      {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* kind : {"mail", "news", "own"})
    CompareWithGolden(drive.Path(std::string("snaps/") + kind + ".png"),
                      std::string("writing/compose_") + kind + ".png");
}

}  // namespace
