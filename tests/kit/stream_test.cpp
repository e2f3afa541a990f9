// Streams: text and binary round trips, line reading against a model of a
// text stream, CR LF across the buffer's edge, positions with buffered reads
// and writes, offsets beyond 4 GiB, flags and close results.
#include <fcntl.h>

#include <random>
#include <string>
#include <vector>

#include "kit/dos.h"
#include "tests/kit/kit_test_util.h"

namespace {

// Writes and reads files through DOS streams and compares the results with the raw bytes on the
// host side. For text streams the expected values come from two small models: TextView turns raw
// bytes into what a text stream delivers, and FgetsPieces cuts that into the pieces line reading
// should return. The Gets and ReadAll helpers open a file, read it to its end in one particular
// way and close it, so one file can be compared across several read calls and sizes. The remaining
// tests follow positions, flags and buffering through open streams.
class StreamTest : public KitDriveTest {};

// What a text stream delivers: every CR LF as LF.
std::string TextView(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); i++) {
    // Drops a CR only when an LF follows directly. In CR CR LF the first CR stays and the second
    // goes, and a CR at the very end stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    out += raw[i];
  }
  return out;
}

// The pieces fgets(size) returns over text.
std::vector<std::string> FgetsPieces(const std::string& text, int size) {
  // One place of size is kept for the terminator, so "abc\n" with size 3 gives "ab" and "c\n". The
  // size must be at least 2: with 1 no piece would take a byte and the loop would not end.
  std::vector<std::string> pieces;
  size_t at = 0;
  while (at < text.size()) {
    size_t n = 0;
    while (at + n < text.size() && n < static_cast<size_t>(size - 1)) {
      // The index moves on before the comparison, so the LF is counted and stays in its piece.
      if (text[at + n++] == '\n') break;
    }
    pieces.push_back(text.substr(at, n));
    at += n;
  }
  return pieces;
}

// Pieces are taken as C strings, so the file must hold no zero bytes; one would cut its piece
// short.
std::vector<std::string> GetsPieces(const char* path, const char* mode, int size) {
  DosFile* f = DosOpen(path, mode);
  EXPECT_NE(f, nullptr);
  std::vector<std::string> pieces;
  std::vector<char> buf(static_cast<size_t>(size));
  while (f && DosGets(buf.data(), size, f)) pieces.push_back(buf.data());
  if (f) {
    EXPECT_TRUE(DosEof(f));
    DosClose(f);
  }
  return pieces;
}

// A result of 0 ends the loop at the end of the file and on an error alike. An early error
// therefore shows up as missing text in the caller's comparison.
std::string ReadAllWithRead(const char* path, const char* mode, size_t chunk) {
  DosFile* f = DosOpen(path, mode);
  EXPECT_NE(f, nullptr);
  std::string out;
  std::vector<char> buf(chunk);
  size_t n;
  while (f && (n = DosRead(buf.data(), chunk, f)) > 0) out.append(buf.data(), n);
  if (f) DosClose(f);
  return out;
}

std::string ReadAllWithGetc(const char* path, const char* mode) {
  DosFile* f = DosOpen(path, mode);
  EXPECT_NE(f, nullptr);
  std::string out;
  int c;
  while (f && (c = DosGetc(f)) != -1) out += static_cast<char>(c);
  if (f) DosClose(f);
  return out;
}

TEST_F(StreamTest, TextModeWritesCrLfAndReadsItBack) {
  DosFile* f = DosOpen("c:\\t.txt", "wt");
  ASSERT_NE(f, nullptr);
  // The result counts the caller's 5 bytes, although 7 reach the file because each LF gains a CR.
  EXPECT_EQ(DosWrite("a\nb\r\n", 5, f), 5u);
  EXPECT_EQ(DosPuts("c\n", f), 0);
  EXPECT_EQ(DosPutc('\n', f), '\n');
  EXPECT_EQ(DosPrintf(f, "%d|%s\n", 42, "x"), 5);
  // The calls add 7, 3, 2 and 6 bytes to the file, which makes 18.
  EXPECT_EQ(DosTell(f), 18);  // positions count the bytes in the file
  EXPECT_EQ(DosClose(f), 0);
  // The caller's own CR LF becomes CR CR LF. Reading it as text removes one CR again, so the round
  // trip gives back what was written.
  EXPECT_EQ(ReadFile(Host("t.txt")), "a\r\nb\r\r\nc\r\n\r\n42|x\r\n");
  EXPECT_EQ(ReadAllWithRead("c:\\t.txt", "r", 3), "a\nb\r\nc\n\n42|x\n");
  EXPECT_EQ(ReadAllWithRead("c:\\t.txt", "rb", 3), ReadFile(Host("t.txt")));

  f = DosOpen("c:\\b.bin", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosPuts("x\ny\r\n", f), 0);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(ReadFile(Host("b.bin")), "x\ny\r\n");
}

TEST_F(StreamTest, TextReadsMatchTheModelForEveryPieceSize) {
  // Random text of CR, LF and letters, with lone CRs, CR CR LF and a final CR.
  std::mt19937 random(7);
  std::string raw;
  const char alphabet[] = {'\r', '\n', 'a', 'b', '\r', '\n', 'c'};
  // The fixed seed gives the same text on each run. CR and LF stand twice in the alphabet so that
  // pairs and runs of them are frequent.
  for (int i = 0; i < 400; i++) raw += alphabet[random() % sizeof alphabet];
  raw += "\r";
  WriteFile(Host("m.txt"), raw);
  std::string text = TextView(raw);
  // Size 2 returns one character at a time, and 1000 is longer than the whole text.
  for (int size : {2, 3, 4, 5, 8, 64, 1000}) {
    EXPECT_EQ(GetsPieces("c:\\m.txt", "rt", size), FgetsPieces(text, size)) << "size " << size;
    EXPECT_EQ(GetsPieces("c:\\m.txt", "rb", size), FgetsPieces(raw, size)) << "size " << size;
  }
  for (size_t chunk : {size_t{1}, size_t{2}, size_t{7}, size_t{4096}}) {
    EXPECT_EQ(ReadAllWithRead("c:\\m.txt", "rt", chunk), text) << "chunk " << chunk;
  }
  EXPECT_EQ(ReadAllWithGetc("c:\\m.txt", "rt"), text);
  EXPECT_EQ(ReadAllWithGetc("c:\\m.txt", "rb"), raw);
}

TEST_F(StreamTest, CrLfAcrossTheBufferEdgeAndVeryLongLines) {
  // The stream buffer is 256 KiB; put a CR LF on each side of its edge and
  // one line longer than the buffer.
  const size_t edge = 256 * 1024;
  // With edge - 1 letters in front, the CR is the last byte of the first buffer, at offset 262143,
  // and the LF is the first byte of the next.
  std::string raw(edge - 1, 'x');
  raw += "\r\n";
  raw += std::string(edge + 100, 'y');
  raw += "\r\nend\r\n";
  WriteFile(Host("big.txt"), raw);
  std::string text = TextView(raw);
  // A size of 1 MiB holds the longest line, so no piece ends before its line does.
  EXPECT_EQ(GetsPieces("c:\\big.txt", "rt", 1 << 20), FgetsPieces(text, 1 << 20));
  EXPECT_EQ(GetsPieces("c:\\big.txt", "rt", 1000), FgetsPieces(text, 1000));
  EXPECT_EQ(ReadAllWithRead("c:\\big.txt", "rt", 100000), text);
  EXPECT_EQ(ReadAllWithRead("c:\\big.txt", "rb", 1 << 20), raw);  // read past the buffer
  EXPECT_EQ(ReadAllWithGetc("c:\\big.txt", "rt"), text);
}

TEST_F(StreamTest, PositionsWithReadAheadAndPendingWrites) {
  DosFile* f = DosOpen("c:\\p.bin", "w+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosWrite("0123456789", 10, f), 10u);
  EXPECT_EQ(DosTell(f), 10);
  EXPECT_EQ(DosFileLength(f), 10);
  ASSERT_EQ(DosSeek(f, 2, SEEK_SET), 0);
  char buf[8] = {};
  EXPECT_EQ(DosRead(buf, 3, f), 3u);
  EXPECT_STREQ(buf, "234");
  EXPECT_EQ(DosTell(f), 5);                // not the read-ahead's end
  ASSERT_EQ(DosSeek(f, -4, SEEK_CUR), 0);  // back inside the read-ahead
  EXPECT_EQ(DosGetc(f), '1');
  EXPECT_EQ(DosWrite("AB", 2, f), 2u);  // writes where reading stopped
  EXPECT_EQ(DosTell(f), 4);
  EXPECT_EQ(DosGetc(f), '4');
  ASSERT_EQ(DosSeek(f, -1, SEEK_END), 0);
  EXPECT_EQ(DosGetc(f), '9');
  EXPECT_EQ(DosGetc(f), -1);
  EXPECT_TRUE(DosEof(f));
  ASSERT_EQ(DosSeek(f, 0, SEEK_END), 0);
  EXPECT_FALSE(DosEof(f));  // a seek clears the end flag
  EXPECT_EQ(DosPuts("Z", f), 0);
  DosRewind(f);
  EXPECT_EQ(DosTell(f), 0);
  EXPECT_EQ(DosSeek(f, -1, SEEK_SET), -1);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(ReadFile(Host("p.bin")), "01AB456789Z");

  // Append mode: every write goes to the end, whatever was read.
  f = DosOpen("c:\\p.bin", "ab");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosTell(f), 11);
  EXPECT_EQ(DosPuts("!", f), 0);
  EXPECT_EQ(DosTell(f), 12);
  EXPECT_EQ(DosClose(f), 0);
  f = DosOpen("c:\\p.bin", "r+b");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosFileLength(f), 12);
  DosClose(f);
}

TEST_F(StreamTest, OffsetsBeyondFourGigabytes) {
  // The offset needs more than 32 bits: cut to 32, it would become 1 GiB + 7, and the positions
  // below would not agree.
  const int64_t far = (int64_t{5} << 30) + 7;  // sparse: nothing is written before
  DosFile* f = DosOpen("c:\\sparse.bin", "w+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(DosSeek(f, far, SEEK_SET), 0);
  EXPECT_EQ(DosWrite("xyz", 3, f), 3u);
  EXPECT_EQ(DosTell(f), far + 3);
  EXPECT_EQ(DosFileLength(f), far + 3);
  // The end is far + 3, so two back is far + 1, the "y" of "xyz".
  ASSERT_EQ(DosSeek(f, -2, SEEK_END), 0);
  EXPECT_EQ(DosTell(f), far + 1);
  EXPECT_EQ(DosGetc(f), 'y');
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(DosPathSize("c:\\sparse.bin"), far + 3);
  DosRemove("c:\\sparse.bin");
}

TEST_F(StreamTest, OpenFailuresAndModes) {
  EXPECT_EQ(DosOpen("c:\\missing.txt", "rb"), nullptr);
  EXPECT_EQ(DosOpen("q:\\no\\drive.txt", "wb"), nullptr);
  EXPECT_EQ(DosOpen("c:\\_dat", "rb"), nullptr);  // a directory
  EXPECT_EQ(DosOpen("c:\\x.txt", "rw"), nullptr);
  EXPECT_EQ(DosOpen("c:\\x.txt", "x"), nullptr);
  EXPECT_EQ(DosOpen("c:\\x.txt", ""), nullptr);
  // A bad mode must be refused before the file is created.
  EXPECT_FALSE(FileExists(Host("x.txt")));
  WriteFile(Host("old.txt"), "old content");
  DosFile* f = DosOpen("c:\\old.txt", "w");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(ReadFile(Host("old.txt")), "");  // "w" truncates
}

TEST_F(StreamTest, ErrorFlagsAndCloseResults) {
  WriteFile(Host("r.txt"), "abc");
  DosFile* f = DosOpen("c:\\r.txt", "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosWrite("x", 1, f), 0u);  // read-only stream
  EXPECT_TRUE(DosError(f));
  // The refused write marks the stream, and the close reports it although the file was not
  // changed.
  EXPECT_EQ(DosClose(f), -1);
  f = DosOpen("c:\\w.txt", "wb");
  ASSERT_NE(f, nullptr);
  char c;
  EXPECT_EQ(DosRead(&c, 1, f), 0u);  // write-only stream
  EXPECT_TRUE(DosError(f));
  DosClose(f);
  f = DosOpen("c:\\r.txt", "rb");
  ASSERT_NE(f, nullptr);
  char buf[10];
  // Asking for 10 bytes of a 3-byte file sets the end flag but is no error, so the close succeeds.
  EXPECT_EQ(DosRead(buf, sizeof buf, f), 3u);
  EXPECT_TRUE(DosEof(f));
  EXPECT_FALSE(DosError(f));
  EXPECT_EQ(DosClose(f), 0);
}

TEST_F(StreamTest, CommitAndFlushReachTheFileWhileOpen) {
  DosFile* f = DosOpen("c:\\c.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosPuts("one", f), 0);
  // ReadFile goes to the file itself and not through the stream, so it sees only what has left the
  // buffer.
  EXPECT_EQ(ReadFile(Host("c.txt")), "");  // still buffered
  EXPECT_EQ(DosFlush(f), 0);
  EXPECT_EQ(ReadFile(Host("c.txt")), "one");
  EXPECT_EQ(DosPuts("two", f), 0);
  // "two" was not flushed separately, so the commit has to push out the buffer itself.
  EXPECT_EQ(DosCommit(f), 0);
  EXPECT_EQ(ReadFile(Host("c.txt")), "onetwo");
  EXPECT_EQ(DosClose(f), 0);
}

TEST_F(StreamTest, StreamsAreNotInheritedByPrograms) {
  DosFile* f = DosOpen("c:\\held.txt", "wb");
  ASSERT_NE(f, nullptr);
  // The shell lists its own open descriptors; the stream's file must not be among them.
  std::string command = "ls -l /proc/self/fd/ 2>/dev/null | grep -q held.txt";
  // A pipeline's status is that of its last command, and grep -q gives 1 when nothing matches. The
  // stream must stay open until the command has run, or the name would be absent anyway.
  EXPECT_EQ(DosSystem(command.c_str()), 1);
  DosClose(f);
}

TEST_F(StreamTest, LargePrintfAndBinaryWritesPastTheBuffer) {
  // 300 KiB is more than the 256 KiB stream buffer, so neither the formatted text nor the plain
  // write fits into it whole.
  std::string big(300 * 1024, 'q');
  DosFile* f = DosOpen("c:\\l.txt", "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(DosPrintf(f, "<%s>", big.c_str()), static_cast<int>(big.size() + 2));
  EXPECT_EQ(DosWrite(big.data(), big.size(), f), big.size());
  // Two runs of 307200 bytes and the two brackets make 614402.
  EXPECT_EQ(DosTell(f), static_cast<int64_t>(2 * big.size() + 2));
  EXPECT_EQ(DosClose(f), 0);
  EXPECT_EQ(ReadFile(Host("l.txt")), "<" + big + ">" + big);
}

}  // namespace

// A mapped file holds the file's bytes; a stretch let go of reads the same
// again, and so do the bytes around it.
TEST_F(StreamTest, MappedBytesReadTheSameAfterAStretchIsLetGo) {
  std::string bytes;
  std::mt19937 random(3);
  for (int i = 0; i < 3 * 1024 * 1024; i++) bytes += static_cast<char>(random());
  DosFile* out = DosOpen("c:\\m.bin", "wb");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(DosWrite(bytes.data(), bytes.size(), out), bytes.size());
  ASSERT_EQ(DosClose(out), 0);
  DosFile* in = DosOpen("c:\\m.bin", "rb");
  ASSERT_NE(in, nullptr);
  int64_t size = 0;
  const unsigned char* map = DosMapFile(in, &size);
  ASSERT_NE(map, nullptr);
  ASSERT_EQ(size, static_cast<int64_t>(bytes.size()));
  DosReleaseMapped(in, map, 1000, 2 * 1024 * 1024 + 77);  // not on page edges
  DosReleaseMapped(in, map, 5, 9);                        // no whole page: nothing
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(map), bytes.size()), bytes);
  DosUnmapFile(map, size);
  EXPECT_EQ(DosClose(in), 0);
}
