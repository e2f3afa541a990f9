// Helpers for the tests of boxes, menus, dialogs and progress windows: a
// headless screen fed by a key script, the transcript lines written since, a
// copy of the frame, and comparison with golden PNG files under
// tests/fixtures/ui/ (TVK_UPDATE_GOLDEN=1 writes them instead).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kit/screen/graphics.h"
#include "kit/screen/keyscript.h"
#include "kit/screen/transcript.h"
#include "tests/support/e2e.h"

namespace ui_test {

// One transcript file for the whole process, set before any test opens it.
inline const std::string& TranscriptFile() {
  static const std::string path = [] {
    const char* set = getenv("TVK_TRANSCRIPT");
    if (set != nullptr && *set != '\0') return std::string(set);
    std::string file = std::filesystem::temp_directory_path() / ("tvk_ui_" + std::to_string(getpid()) + ".tsv");
    setenv("TVK_TRANSCRIPT", file.c_str(), 1);
    return file;
  }();
  return path;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '\t')) fields.push_back(field);
  if (!line.empty() && line.back() == '\t') fields.push_back("");
  return fields;
}

typedef std::vector<std::vector<unsigned char>> Frame;

inline Frame CopyFrame() {
  Frame frame(SCREEN_HEIGHT, std::vector<unsigned char>(SCREEN_WIDTH));
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) frame[y][x] = static_cast<unsigned char>(GetPixel(x, y));
  return frame;
}

inline long InkCount() {
  long n = 0;
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) n += GetPixel(x, y);
  return n;
}

// A headless screen whose keys come from `keys` (key script syntax). Snapshots
// named in the script land in Dir().
class UiScreen {
 public:
  explicit UiScreen(const std::string& keys) {
    TranscriptFile();
    char pattern[] = "/tmp/tvk_ui_XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/keys.txt") << keys << "\n";
    setenv("TVK_DISPLAY", "headless", 1);
    setenv("TVK_KEYS", (dir_ + "/keys.txt").c_str(), 1);
    setenv("TVK_SNAPS", dir_.c_str(), 1);
    KeyScriptRestart();
    EXPECT_EQ(GraphicsStart(), 0);
    TranscriptActive();
    start_ = Size();
  }
  ~UiScreen() {
    GraphicsEnd();
    std::filesystem::remove_all(dir_);
  }
  UiScreen(const UiScreen&) = delete;
  UiScreen& operator=(const UiScreen&) = delete;

  const std::string& Dir() const { return dir_; }

  // Transcript lines of one kind written since the screen started, split at tabs
  // (the kind left out).
  std::vector<std::vector<std::string>> Events(const std::string& kind) const {
    std::ifstream in(TranscriptFile());
    in.seekg(static_cast<std::streamoff>(start_));
    std::vector<std::vector<std::string>> out;
    std::string line;
    while (std::getline(in, line)) {
      std::vector<std::string> fields = SplitTabs(line);
      if (fields.empty() || fields[0] != kind) continue;
      fields.erase(fields.begin());
      out.push_back(fields);
    }
    return out;
  }

 private:
  size_t Size() const {
    std::error_code error;
    auto size = std::filesystem::file_size(TranscriptFile(), error);
    return error ? 0 : static_cast<size_t>(size);
  }
  std::string dir_;
  size_t start_ = 0;
};

// Compares a snapshot the key script took with tests/fixtures/ui/<name>.png,
// pixel for pixel.
inline void ExpectGolden(const UiScreen& screen, const std::string& name) {
  std::string taken = screen.Dir() + "/" + name + ".png";
  std::string golden = FixturePath("ui/" + name + ".png");
  ASSERT_TRUE(std::filesystem::exists(taken)) << "the key script took no snapshot " << name;
  const char* update = getenv("TVK_UPDATE_GOLDEN");
  if (update != nullptr && *update == '1') {
    std::filesystem::copy_file(taken, golden, std::filesystem::copy_options::overwrite_existing);
    return;
  }
  static unsigned char want[SCREEN_HEIGHT][SCREEN_WIDTH], got[SCREEN_HEIGHT][SCREEN_WIDTH];
  ASSERT_EQ(ReadSnapshot(golden.c_str(), want), 0) << "missing golden file " << golden;
  ASSERT_EQ(ReadSnapshot(taken.c_str(), got), 0);
  int differing = 0;
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) differing += want[y][x] != got[y][x];
  EXPECT_EQ(differing, 0) << name << ": pixels differ from " << golden;
}

// Rows and columns of ink in a snapshot: the extent of the black bar at the top
// of the box or window (its title bar) on the row halfway down that bar.
struct Extent {
  int left = -1, right = -1, top = -1, bottom = -1;
  int Width() const { return right - left + 1; }
  int Height() const { return bottom - top + 1; }
};

// The frame of the box shown in a snapshot: outer ink rectangle around the
// screen centre, found by walking out from the middle of the screen.
inline Extent BoxExtent(const UiScreen& screen, const std::string& name) {
  static unsigned char px[SCREEN_HEIGHT][SCREEN_WIDTH];
  Extent e;
  if (ReadSnapshot((screen.Dir() + "/" + name + ".png").c_str(), px) != 0) return e;
  // The title bar is the topmost row of ink at x = 320; its black run gives the width.
  int y = 0;
  while (y < SCREEN_HEIGHT && !px[y][SCREEN_WIDTH / 2]) y++;
  if (y == SCREEN_HEIGHT) return e;
  e.top = y;
  e.left = e.right = SCREEN_WIDTH / 2;
  while (e.left > 0 && px[y][e.left - 1]) e.left--;
  while (e.right < SCREEN_WIDTH - 1 && px[y][e.right + 1]) e.right++;
  e.bottom = y;
  while (e.bottom < SCREEN_HEIGHT - 1 && px[e.bottom + 1][e.left]) e.bottom++;
  return e;
}

}  // namespace ui_test
