// The main screen and its File pull-down, and an article list with grey lines
// at every zoom level, drawn by the real tvk, compared pixel for pixel with the
// committed pictures. TVK_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/e2e.h"

namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> grey;  // one byte a pixel
};

bool LoadPicture(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_GRAY;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  picture->grey.resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, picture->grey.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return ok;
}

// The free-memory figure at the right of the title line depends on the
// allocator of the build (plain or sanitized), so it is left out.
bool InFreeMemoryFigure(int x, int y) { return y < 10 && x >= 480; }

// Number of differing pixels, or -1 when the sizes differ.
long Difference(const Picture& a, const Picture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  long differing = 0;
  for (int y = 0; y < a.height; y++)
    for (int x = 0; x < a.width; x++) {
      size_t i = static_cast<size_t>(y) * static_cast<size_t>(a.width) + static_cast<size_t>(x);
      differing += !InFreeMemoryFigure(x, y) && a.grey[i] != b.grey[i];
    }
  return differing;
}

void CompareWithGolden(const std::string& snap, const std::string& name) {
  std::string golden = FixturePath("shell/" + name);
  const char* update = getenv("TVK_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    WriteFile(golden, ReadFile(snap));
    return;
  }
  Picture got, want;
  ASSERT_TRUE(LoadPicture(snap, &got)) << snap;
  ASSERT_TRUE(LoadPicture(golden, &want)) << golden;
  EXPECT_EQ(got.width, 640);
  EXPECT_EQ(got.height, 200);
  long differing = Difference(got, want);
  if (differing != 0) {
    const char* dir = getenv("TVK_BINARY_DIR");
    std::string kept = std::string(dir ? dir : "/tmp") + "/failed_" + name;
    WriteFile(kept, ReadFile(snap));
    ADD_FAILURE() << name << ": " << differing << " pixels differ (-1: size); picture kept at " << kept;
  }
}

TEST(MainScreenPictures, MatchTheGoldenOnes) {
  TempDrive drive;
  drive.WriteConfig("[TVK]\r\nuser=ann\r\nhost=example.org\r\nfolder=c:\\fo\r\nspool=c:\\sp\r\n");
  WriteFile(drive.Path("keys.txt"), "snap:main m Down snap:file Esc Esc Q\n");
  MakeDir(drive.Path("snaps"));
  RunResult run = RunProgram("tvk", {}, drive,
                             {{"TVK_DISPLAY", "headless"},
                              {"TVK_KEYS", drive.Path("keys.txt")},
                              {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(run.status, 0) << run.err;
  CompareWithGolden(drive.Path("snaps/main.png"), "main_screen.png");
  CompareWithGolden(drive.Path("snaps/file.png"), "file_menu.png");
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
    mail += std::string("From x Mon Mar  3 09:00:00 2003\nFrom: ") + m[0] + "\nSubject: " + m[1] +
            "\n\nHello.\n\n";
  WriteFile(drive.Path("sp/incoming.mai"), mail);
  ASSERT_EQ(RunProgram("tvkix", {}, drive).status, 0);
  WriteFile(drive.Path("keys.txt"),
            "Enter Enter Esc Down D Home snap:list0 Zoom snap:list1 Zoom snap:list2 Zoom Esc Esc Q\n");
  MakeDir(drive.Path("snaps"));
  RunResult run = RunProgram("tvk", {}, drive,
                             {{"TVK_DISPLAY", "headless"},
                              {"TVK_KEYS", drive.Path("keys.txt")},
                              {"TVK_SNAPS", drive.Path("snaps")}});
  ASSERT_EQ(run.status, 0) << run.err;
  for (const char* zoom : {"0", "1", "2"})
    CompareWithGolden(drive.Path(std::string("snaps/list") + zoom + ".png"), std::string("grey_list_zoom") + zoom + ".png");
}

}  // namespace
