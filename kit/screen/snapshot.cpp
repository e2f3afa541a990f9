// PNG snapshots of the frame buffer (libpng): 640 x 200, one bit a pixel,
// black ink on white paper. Snapshots are test output on the host, written with
// host I/O so they never count as the program's file operations.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "kit/screen/frame.h"

namespace {

// Packs one frame row into 1-bit grey samples (1 = white paper).
void PackRow(int y, png_byte* out) {
  for (int x = 0; x < SCREEN_WIDTH; x += 8) {
    png_byte b = 0;
    for (int k = 0; k < 8; k++)
      if (!g_frame[y][x + k]) b |= png_byte(0x80 >> k);
    out[x / 8] = b;
  }
}

bool WritePng(FILE* f) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, SCREEN_WIDTH, SCREEN_HEIGHT, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_byte row[SCREEN_WIDTH / 8];
  for (int y = 0; y < SCREEN_HEIGHT; y++) {
    PackRow(y, row);
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

int SaveSnapshot(const char* hostPath) {
  FILE* f = hostPath ? fopen(hostPath, "wb") : nullptr;
  if (!f) return -1;
  bool ok = WritePng(f);
  if (fclose(f) != 0) ok = false;
  if (!ok) remove(hostPath);
  return ok ? 0 : -1;
}

int ReadSnapshot(const char* hostPath, unsigned char pixels[SCREEN_HEIGHT][SCREEN_WIDTH]) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, hostPath)) return -1;
  if (image.width != SCREEN_WIDTH || image.height != SCREEN_HEIGHT) {
    png_image_free(&image);
    return -1;
  }
  image.format = PNG_FORMAT_GRAY;
  static png_byte grey[SCREEN_WIDTH * SCREEN_HEIGHT];
  if (!png_image_finish_read(&image, nullptr, grey, 0, nullptr)) return -1;
  for (int y = 0; y < SCREEN_HEIGHT; y++)
    for (int x = 0; x < SCREEN_WIDTH; x++) pixels[y][x] = grey[y * SCREEN_WIDTH + x] < 128;
  return 0;
}
