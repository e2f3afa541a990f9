// Timings of the viewer's decoding, each beside reading the same article's
// bytes twice as the viewer read an article before it decoded (the bytes into
// memory, NULs made blanks), in the same run (bench/reader_mime.sh prints the ratios):
//   decoding a mail with a 1 MB base64 attachment   vs  reading it twice
//   decoding a 1 MB base64 text part (UTF-8)        vs  reading it twice
//   a plain 1 MB article (shown as it is)           vs  reading it twice
// The viewer holds at most 65 535 bytes of display text, as it does here.
//
// Environment: TVK_DRIVE_C (host directory of drive C:; a fresh temporary
// one when unset).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kit/dos.h"
#include "store/mimeparts.h"
#include "store/transfer.h"

namespace {

std::string Base64Lines(size_t bytes, unsigned seed) {
  std::string out;
  std::string line;
  for (size_t i = 0; i < bytes; i += 3) {
    unsigned v = (seed = seed * 1103515245u + 12345u) >> 8;
    line += kBase64Alphabet[(v >> 18) & 63];
    line += kBase64Alphabet[(v >> 12) & 63];
    line += kBase64Alphabet[(v >> 6) & 63];
    line += kBase64Alphabet[v & 63];
    if (line.size() == 76) {
      out += line + "\r\n";
      line.clear();
    }
  }
  return out + line + "\r\n";
}

std::string Utf8Base64(size_t bytes) {
  std::string text;
  while (text.size() < bytes)
    text +=
        "Gr\xC3\xBC\xC3\x9F"
        "e aus K\xC3\xB6ln \xE2\x80\x93 \xE2\x80\x9Cso\xE2\x80\x9D.\n";
  std::string out, line;
  for (size_t i = 0; i + 3 <= text.size(); i += 3) {
    unsigned v = (unsigned(uint8_t(text[i])) << 16) | (unsigned(uint8_t(text[i + 1])) << 8) | uint8_t(text[i + 2]);
    for (int s = 18; s >= 0; s -= 6) line += kBase64Alphabet[(v >> s) & 63];
    if (line.size() == 76) {
      out += line + "\r\n";
      line.clear();
    }
  }
  return out + line + "\r\n";
}

const char kHead[] =
    "From: Ann <ann@example.org>\r\nSubject: =?utf-8?q?Fotos_vom_Ausflug?=\r\n"
    "MIME-Version: 1.0\r\n";

// The three articles, written once; their DOS paths.
const char* ArticlePath(int kind) {
  static bool made = false;
  static const char* const paths[] = {"c:\\attach.txt", "c:\\text64.txt", "c:\\plain.txt"};
  if (!made) {
    made = true;
    if (!getenv("TVK_DRIVE_C")) {
      static char dir[] = "/tmp/tvk-mime-bench-XXXXXX";
      if (mkdtemp(dir)) setenv("TVK_DRIVE_C", dir, 1);
    }
    const size_t kSize = 1 << 20;
    std::string attach =
        std::string(kHead) +
        "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain; charset=utf-8\r\n\r\nThe pictures.\r\n"
        "--b\r\nContent-Type: image/jpeg; name=\"trip.jpg\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
        Base64Lines(kSize * 3 / 4, 7) + "--b--\r\n";
    std::string text64 = std::string(kHead) +
                         "Content-Type: text/plain; charset=utf-8\r\n"
                         "Content-Transfer-Encoding: base64\r\n\r\n" +
                         Utf8Base64(kSize * 3 / 4);
    std::string plain = "From: Ann <ann@example.org>\r\nSubject: Plain\r\n\r\n";
    while (plain.size() < kSize) plain += "A plain line of an article of the old kind, nothing to decode.\r\n";
    const std::string* texts[] = {&attach, &text64, &plain};
    for (int i = 0; i < 3; i++) {
      DosFile* f = DosOpen(paths[i], "wb");
      if (f) {
        DosWrite(texts[i]->data(), texts[i]->size(), f);
        DosClose(f);
      }
    }
  }
  return paths[kind];
}

void Decode(benchmark::State& state) {
  const char* path = ArticlePath(int(state.range(0)));
  for (auto _ : state) {
    DosFile* f = DosOpen(path, "rb");
    if (!f) {
      state.SkipWithError("cannot open the article");
      return;
    }
    MimeView view;
    view.text.limit = 65535;
    DecodeArticle(f, DosFileLength(f), &view);
    benchmark::DoNotOptimize(view.text.length);
    FreeMimeView(&view);
    DosClose(f);
  }
}

void ReadTwice(benchmark::State& state) {
  const char* path = ArticlePath(int(state.range(0)));
  static char buffer[16384];
  for (auto _ : state) {
    for (int pass = 0; pass < 2; pass++) {
      DosFile* f = DosOpen(path, "rb");
      if (!f) {
        state.SkipWithError("cannot open the article");
        return;
      }
      size_t total = 0, n;
      while ((n = DosRead(buffer, sizeof buffer, f)) > 0) {
        for (size_t i = 0; i < n; i++)
          if (buffer[i] == '\0') buffer[i] = ' ';
        total += n;
      }
      benchmark::DoNotOptimize(buffer);
      benchmark::DoNotOptimize(total);
      DosClose(f);
    }
  }
}

}  // namespace

BENCHMARK(Decode)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(ReadTwice)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
