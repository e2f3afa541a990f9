// The main screen and its File pull-down, and an article list with grey lines
// at every zoom level, drawn by the real tvk, compared pixel for pixel with the
// committed pictures. TVK_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/e2e.h"
#include "tests/support/golden.h"

namespace {

TEST(MainScreenPictures, MatchTheGoldenOnes) {
  TempDrive drive;
  drive.WriteConfig("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n");
  WriteFile(drive.Path("keys.txt"), "snap:main m Down snap:file Esc Esc Q\n");
  MakeDir(drive.Path("snaps"));
  RunResult run = RunProgram(
      "tvk", {}, drive,
      {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(run.status, 0) << run.err;
  CompareWithGolden(drive.Path("snaps/main.png"), "shell/main_screen.png");
  CompareWithGolden(drive.Path("snaps/file.png"), "shell/file_menu.png");
}

// Four mails in the Inbox: the first is read and the second deleted before
// the pictures, so two lines are grey and two are not.
TEST(ListPictures, GreyLinesAtEveryZoomMatchTheGoldenOnes) {
  TempDrive drive;
  drive.WriteConfig("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\ninbox=Inbox\r\n");
  MakeDir(drive.Path("sp"));
  std::string mail;
  const char* messages[][2] = {{"Anna Berg <anna@example.org>", "Sailing on Saturday"},
                               {"Bargain World <deals@example.com>", "You have won a FREE cruise"},
                               {"Carla Diaz <carla@example.org>", "Quarterly report"},
                               {"Dave Ng <dave@example.org>", "Chess club moves to Tuesday"}};
  for (const auto& m : messages)
    mail += std::string("From x Mon Mar  3 09:00:00 2003\nFrom: ") + m[0] + "\nSubject: " + m[1] + "\n\nHello.\n\n";
  WriteFile(drive.Path("sp/incoming.mai"), mail);
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  WriteFile(drive.Path("keys.txt"),
            "Enter Enter Esc Down D Home snap:list0 Zoom snap:list1 Zoom snap:list2 Zoom Esc Esc Q\n");
  MakeDir(drive.Path("snaps"));
  RunResult run = RunProgram(
      "tvk", {}, drive,
      {{"TVK_DISPLAY", "headless"}, {"TVK_KEYS", drive.Path("keys.txt")}, {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* zoom : {"0", "1", "2"})
    CompareWithGolden(drive.Path(std::string("snaps/list") + zoom + ".png"),
                      std::string("shell/grey_list_zoom") + zoom + ".png");
}

}  // namespace
