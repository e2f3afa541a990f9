// Golden pictures, compared as grey pixels.
#include "tests/support/golden.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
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

}  // namespace

void CompareWithGolden(const std::string& snap, const std::string& golden) {
  std::string goldenPath = FixturePath(golden);
  const char* update = getenv("TVK_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    WriteFile(goldenPath, ReadFile(snap));
    return;
  }
  Picture got, want;
  ASSERT_TRUE(LoadPicture(snap, &got)) << snap;
  ASSERT_TRUE(LoadPicture(goldenPath, &want)) << goldenPath;
  EXPECT_EQ(got.width, 640);
  EXPECT_EQ(got.height, 200);
  long differing = Difference(got, want);
  if (differing != 0) {
    const char* dir = getenv("TVK_BINARY_DIR");
    std::string name = golden.substr(golden.rfind('/') + 1);
    std::string kept = std::string(dir ? dir : "/tmp") + "/failed_" + name;
    WriteFile(kept, ReadFile(snap));
    ADD_FAILURE() << golden << ": " << differing << " pixels differ (-1: size); picture kept at " << kept;
  }
}
