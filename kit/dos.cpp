// Streams over POSIX file descriptors with the kit's own buffering: one large
// buffer per stream that holds either read-ahead or pending writes (after a
// seek elsewhere the read-ahead starts small and grows while the reads go on,
// so that reading an article here and there reads little more than its
// bytes, and a long run of reads moves in large blocks), text-mode
// line-end translation (CR LF read as LF, LF written as CR LF), 64-bit byte
// offsets, error and end flags, and read/write/open/close fault injection.
//
// Sections: state and buffer handling; opening and closing; reading;
// writing; positions and flushing.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/dos.h"
#include "kit/fault.h"
#include "kit/writelog.h"

// ---- State and buffer handling -------------------------------------------

enum StreamState { kIdle, kReading, kWriting };

// Reading: buf[pos, end) is read-ahead and fdPos is the file offset of buf[end].
// Writing: buf[0, end) is pending and fdPos is where buf[0] goes.
// The descriptor's own offset is always fdPos.
struct DosFile {
  int fd;
  bool text;
  bool canRead;
  bool canWrite;
  bool append;
  StreamState state;
  char* buf;
  size_t cap;
  size_t pos;
  size_t end;
  size_t altered;  // buf[0, altered) was changed by DosReadLine: not the file's bytes
  size_t ahead;    // bytes the next fill asks for: small after a jump, doubling while reading on
  int64_t fdPos;
  int eof;
  int error;       // a read or a write failed
  int writeError;  // a write failed: the close reports it
};

namespace {

const size_t kBufferSize = 256 * 1024;
const size_t kSmallBuffer = 4096;
const size_t kFirstReadAhead = 4096;  // the first fill after a seek elsewhere

void MarkWriteFailed(DosFile* f) {
  f->error = 1;
  f->writeError = 1;
}

ssize_t ReadRetrying(int fd, void* data, size_t size) {
  ssize_t n;
  do n = read(fd, data, size);
  while (n < 0 && errno == EINTR);
  return n;
}

// Writes all of data; false on failure.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    WriteLogWrite(fd, data, static_cast<size_t>(n));
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Sends the pending bytes to the descriptor. They are dropped on failure, so
// a stream on a full disk does not retry forever; the error flag stays set.
int FlushPending(DosFile* f) {
  if (f->state != kWriting) return 0;
  bool ok = WriteAll(f->fd, f->buf, f->end);
  if (f->append) {
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    f->fdPos = at >= 0 ? at : f->fdPos + static_cast<int64_t>(f->end);
  } else if (ok) {
    f->fdPos += static_cast<int64_t>(f->end);
  } else {
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at >= 0) f->fdPos = at;
  }
  f->pos = f->end = 0;
  f->state = kIdle;
  if (ok) return 0;
  MarkWriteFailed(f);
  return -1;
}

int64_t LogicalPosition(const DosFile* f) {
  if (f->state == kReading) return f->fdPos - static_cast<int64_t>(f->end - f->pos);
  if (f->state == kWriting) return f->fdPos + static_cast<int64_t>(f->end);
  return f->fdPos;
}

// Moves the descriptor to offset and empties the buffer. 0 or -1.
int Reposition(DosFile* f, int64_t offset) {
  if (lseek(f->fd, offset, SEEK_SET) < 0) return -1;
  f->fdPos = offset;
  f->pos = f->end = f->altered = 0;
  f->ahead = std::min(kFirstReadAhead, f->cap);
  f->state = kIdle;
  return 0;
}

// Puts the stream in reading state. 0, or -1 when it cannot read.
int StartReading(DosFile* f) {
  if (!f->canRead) {
    f->error = 1;
    return -1;
  }
  if (f->state == kWriting && FlushPending(f) != 0) return -1;
  f->state = kReading;
  return 0;
}

// Puts the stream in writing state, giving up any read-ahead. 0 or -1.
int StartWriting(DosFile* f) {
  if (!f->canWrite) {
    MarkWriteFailed(f);
    return -1;
  }
  if (f->state == kWriting) return 0;
  if (f->state == kReading && f->pos < f->end && Reposition(f, LogicalPosition(f)) != 0) {
    MarkWriteFailed(f);
    return -1;
  }
  if (f->append) {
    off_t at = lseek(f->fd, 0, SEEK_END);
    if (at >= 0) f->fdPos = at;
  }
  f->pos = f->end = 0;
  f->state = kWriting;
  return 0;
}

// Reads more into the buffer after the unread bytes, which move to its front.
// Returns the bytes added; 0 at the end (eof set) or on error (error set).
size_t Fill(DosFile* f) {
  size_t unread = f->end - f->pos;
  if (unread > 0 && f->pos > 0) memmove(f->buf, f->buf + f->pos, unread);
  f->pos = 0;
  f->end = unread;
  f->altered = 0;  // the bytes before pos, the only ones ever changed, are gone
  if (f->end == f->cap) return 0;
  size_t want = std::min(f->cap - f->end, std::max(f->ahead, f->end));
  f->ahead = std::min(f->cap, 2 * f->ahead);
  ssize_t n = ReadRetrying(f->fd, f->buf + f->end, want);
  if (n < 0) {
    f->error = 1;
    return 0;
  }
  if (n == 0) {
    f->eof = 1;
    return 0;
  }
  f->end += static_cast<size_t>(n);
  f->fdPos += n;
  return static_cast<size_t>(n);
}

// ---- Opening and closing -------------------------------------------------

struct OpenMode {
  int flags;
  bool text;
  bool canRead;
  bool canWrite;
  bool append;
};

// Parses an fopen-style mode plus 't'. false when it is not one.
bool ParseMode(const char* mode, OpenMode* out) {
  if (!mode || !mode[0]) return false;
  *out = OpenMode{0, true, false, false, false};
  bool plus = false, exclusive = false;
  for (const char* p = mode + 1; *p; p++) {
    if (*p == 'b')
      out->text = false;
    else if (*p == 't')
      out->text = true;
    else if (*p == '+')
      plus = true;
    else if (*p == 'x')
      exclusive = true;
    else
      return false;
  }
  if (exclusive && mode[0] != 'w') return false;
  switch (mode[0]) {
    case 'r': out->flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': out->flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
  }
  // A new file of the program's own: never one that exists, never through a link.
  if (exclusive) out->flags = (out->flags & ~O_TRUNC) | O_EXCL | O_NOFOLLOW;
  out->canRead = mode[0] == 'r' || plus;
  out->canWrite = mode[0] != 'r' || plus;
  out->append = mode[0] == 'a';
  return true;
}

// A read-only stream on a small file needs no large buffer.
size_t BufferSizeFor(int fd, const OpenMode& mode) {
  struct stat info;
  if (mode.canWrite || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return kBufferSize;
  size_t wanted = static_cast<size_t>(info.st_size) + kSmallBuffer;
  if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) >= kBufferSize) return kBufferSize;
  return std::max(kSmallBuffer, std::min(wanted, kBufferSize));
}

DosFile* NewStream(int fd, const OpenMode& mode) {
  DosFile* f = static_cast<DosFile*>(calloc(1, sizeof(DosFile)));
  size_t cap = BufferSizeFor(fd, mode);
  char* buf = f ? static_cast<char*>(malloc(cap)) : nullptr;
  if (!buf) {
    free(f);
    errno = ENOMEM;
    return nullptr;
  }
  f->fd = fd;
  f->text = mode.text;
  f->canRead = mode.canRead;
  f->canWrite = mode.canWrite;
  f->append = mode.append;
  f->state = kIdle;
  f->buf = buf;
  f->cap = cap;
  f->ahead = cap;
  if (mode.append) {
    off_t at = lseek(fd, 0, SEEK_END);
    f->fdPos = at > 0 ? at : 0;
  }
  return f;
}

bool IsOpenDirectory(int fd) {
  struct stat info;
  return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

DosFile* DosOpen(const char* path, const char* mode) {
  OpenMode parsed;
  if (!path || !ParseMode(mode, &parsed)) {
    errno = EINVAL;
    return nullptr;
  }
  if (FaultCheck(FAULT_OPEN)) {
    errno = EIO;
    return nullptr;
  }
  char host[4096];
  if (DosHostPath(path, host, sizeof host) != 0) {
    errno = ENOENT;
    return nullptr;
  }
  int fd;
  do fd = open(host, parsed.flags | O_CLOEXEC, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  if (IsOpenDirectory(fd)) {
    close(fd);
    errno = EISDIR;
    return nullptr;
  }
  DosFile* f = NewStream(fd, parsed);
  if (!f) {
    close(fd);
    return nullptr;
  }
  WriteLogOpen(fd, host, parsed.flags);
  return f;
}

int DosClose(DosFile* f) {
  if (!f) return -1;
  int result = FaultCheck(FAULT_CLOSE) ? -1 : 0;
  if (FlushPending(f) != 0) result = -1;
  if (f->writeError) result = -1;
  WriteLogClose(f->fd);
  if (close(f->fd) != 0) result = -1;
  free(f->buf);
  free(f);
  return result;
}

// ---- Reading -------------------------------------------------------------

namespace {

// Binary read: large requests go straight to the descriptor once the buffer is empty.
size_t ReadBinary(char* out, size_t size, DosFile* f) {
  size_t done = 0;
  while (done < size) {
    if (f->pos == f->end) {
      if (size - done >= f->ahead) {
        f->pos = f->end = 0;
        ssize_t n = ReadRetrying(f->fd, out + done, size - done);
        if (n < 0) f->error = 1;
        if (n == 0) f->eof = 1;
        if (n <= 0) break;
        f->fdPos += n;
        done += static_cast<size_t>(n);
        continue;
      }
      if (Fill(f) == 0) break;
    }
    size_t take = std::min(f->end - f->pos, size - done);
    memcpy(out + done, f->buf + f->pos, take);
    f->pos += take;
    done += take;
  }
  return done;
}

// Makes sure the byte after buf[pos] is in the buffer when the file has one.
void EnsureLookahead(DosFile* f) {
  if (f->end - f->pos < 2 && !f->eof) Fill(f);
}

// Text read: the CR of every CR LF pair is dropped.
size_t ReadText(char* out, size_t size, DosFile* f) {
  size_t done = 0;
  while (done < size) {
    if (f->pos == f->end && Fill(f) == 0) break;
    size_t avail = std::min(f->end - f->pos, size - done);
    const char* start = f->buf + f->pos;
    const char* cr = static_cast<const char*>(memchr(start, '\r', avail));
    size_t take = cr ? static_cast<size_t>(cr - start) : avail;
    memcpy(out + done, start, take);
    f->pos += take;
    done += take;
    if (!cr) continue;
    EnsureLookahead(f);
    if (f->end - f->pos >= 2 && f->buf[f->pos + 1] == '\n') f->pos++;  // drop the CR
    out[done++] = f->buf[f->pos++];
  }
  return done;
}

}  // namespace

size_t DosRead(void* buf, size_t size, DosFile* f) {
  if (!f) return 0;
  if (FaultCheck(FAULT_READ)) {
    f->error = 1;
    return 0;
  }
  if (size == 0 || StartReading(f) != 0) return 0;
  char* out = static_cast<char*>(buf);
  return f->text ? ReadText(out, size, f) : ReadBinary(out, size, f);
}

namespace {

// Length of the next piece of a line in the buffer, at most room bytes, up to
// and including LF. In text mode a CR that ends the piece is held back when
// its LF could follow (so that CR LF reaches the caller as LF); *hold is set
// when the caller must refill before deciding.
size_t LinePiece(DosFile* f, size_t room, bool* found, bool* hold) {
  size_t avail = std::min(f->end - f->pos, room);
  const char* start = f->buf + f->pos;
  const char* lf = static_cast<const char*>(memchr(start, '\n', avail));
  *found = lf != nullptr;
  *hold = false;
  size_t take = lf ? static_cast<size_t>(lf - start) + 1 : avail;
  if (!f->text || lf || take == 0 || start[take - 1] != '\r') return take;
  if (f->pos + take == f->end) {
    if (f->eof) return take;
    *hold = true;  // CR last in the buffer: refill, then look again
    return take - 1;
  }
  if (start[take] == '\n') return take - 1;  // CR LF past the limit: leave both
  return take;
}

}  // namespace

char* DosGets(char* buf, int size, DosFile* f) {
  if (!f || !buf || size <= 0) return nullptr;
  if (FaultCheck(FAULT_READ)) {
    f->error = 1;
    return nullptr;
  }
  if (StartReading(f) != 0) return nullptr;
  size_t limit = static_cast<size_t>(size) - 1;
  size_t n = 0;
  bool endsCrLf = false;  // the last piece copied ends in a raw CR LF
  while (n < limit) {
    if (f->pos == f->end && Fill(f) == 0) break;
    bool found, hold;
    size_t take = LinePiece(f, limit - n, &found, &hold);
    memcpy(buf + n, f->buf + f->pos, take);
    f->pos += take;
    n += take;
    if (found) {
      endsCrLf = take >= 2 && buf[n - 2] == '\r';
      break;
    }
    if (hold) {
      if (Fill(f) == 0 && f->error) break;
      continue;
    }
    if (take == 0) {
      // Only room for one byte and a CR LF comes next: deliver it as LF.
      f->pos += 2;
      buf[n++] = '\n';
      break;
    }
  }
  if (n == 0) return nullptr;
  if (f->text && endsCrLf) {
    buf[n - 2] = '\n';
    n--;
  }
  buf[n] = '\0';
  return buf;
}

namespace {

// Length of the next line in the buffer, LF included, refilling as needed; a
// line that fills the whole buffer without LF gives the buffer's length, and
// one that runs into the end of the file (or a read error) what is left.
size_t BufferedLineLength(DosFile* f) {
  size_t scanned = 0;  // bytes after pos already searched for LF
  for (;;) {
    size_t avail = f->end - f->pos;
    const char* start = f->buf + f->pos;
    const char* lf = static_cast<const char*>(memchr(start + scanned, '\n', avail - scanned));
    if (lf) return static_cast<size_t>(lf - start) + 1;
    if (avail == f->cap) return avail;
    scanned = avail;
    if (Fill(f) == 0) return f->end - f->pos;
  }
}

}  // namespace

const char* DosReadLine(DosFile* f, size_t* length) {
  if (length) *length = 0;
  if (!f || !length) return nullptr;
  if (FaultCheck(FAULT_READ)) {
    f->error = 1;
    return nullptr;
  }
  if (StartReading(f) != 0) return nullptr;
  size_t n = BufferedLineLength(f);
  if (n == 0) return nullptr;
  char* line = f->buf + f->pos;
  f->pos += n;
  if (f->text && line[n - 1] == '\r' && n == f->cap) {
    // A piece of a long line ending in CR: the CR waits for the next call,
    // where an LF after it makes the pair arrive as LF.
    f->pos--;
    n--;
  } else if (f->text && n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') {
    // CR LF arrives as LF: the LF is written over the CR in the buffer, which
    // a seek back into the read-ahead must then not use.
    line[n - 2] = '\n';
    n--;
    f->altered = static_cast<size_t>(line - f->buf) + n;
  }
  *length = n;
  return line;
}

int DosGetc(DosFile* f) {
  if (!f) return -1;
  if (FaultCheck(FAULT_READ)) {
    f->error = 1;
    return -1;
  }
  if (StartReading(f) != 0) return -1;
  if (f->pos == f->end && Fill(f) == 0) return -1;
  unsigned char c = static_cast<unsigned char>(f->buf[f->pos++]);
  if (!f->text || c != '\r') return c;
  if (f->pos == f->end) Fill(f);
  if (f->pos < f->end && f->buf[f->pos] == '\n') {
    f->pos++;
    return '\n';
  }
  return c;
}

// ---- Writing -------------------------------------------------------------

namespace {

// Appends raw bytes to the pending buffer, flushing when full; large blocks
// go straight to the descriptor. false on failure.
bool PutRaw(DosFile* f, const char* data, size_t size) {
  if (f->end + size > f->cap && FlushPending(f) != 0) return false;
  f->state = kWriting;
  if (size >= f->cap) {
    bool ok = WriteAll(f->fd, data, size);
    if (!ok) MarkWriteFailed(f);
    off_t at = lseek(f->fd, 0, SEEK_CUR);
    if (at >= 0) f->fdPos = at;
    f->state = kIdle;
    return ok;
  }
  memcpy(f->buf + f->end, data, size);
  f->end += size;
  return true;
}

// Writes size bytes of data (LF as CR LF in text mode). Returns the count of
// the caller's bytes taken.
size_t WriteBytes(DosFile* f, const char* data, size_t size) {
  if (size == 0 || StartWriting(f) != 0) return 0;
  if (!f->text) return PutRaw(f, data, size) ? size : 0;
  size_t done = 0;
  while (done < size) {
    const char* lf = static_cast<const char*>(memchr(data + done, '\n', size - done));
    size_t take = lf ? static_cast<size_t>(lf - (data + done)) : size - done;
    if (!PutRaw(f, data + done, take)) return done;
    done += take;
    if (!lf) break;
    if (!PutRaw(f, "\r\n", 2)) return done;
    done++;
  }
  return done;
}

// An injected write failure: part of the bytes reach the file, as on a full disk.
size_t FailWrite(DosFile* f, const char* data, size_t size) {
  size_t part = WriteBytes(f, data, size / 2);
  FlushPending(f);
  MarkWriteFailed(f);
  return part;
}

}  // namespace

size_t DosWrite(const void* buf, size_t size, DosFile* f) {
  if (!f) return 0;
  const char* data = static_cast<const char*>(buf);
  if (FaultCheck(FAULT_WRITE)) return FailWrite(f, data, size);
  size_t done = WriteBytes(f, data, size);
  if (done < size) MarkWriteFailed(f);
  return done;
}

int DosPuts(const char* text, DosFile* f) {
  if (!f || !text) return -1;
  size_t length = strlen(text);
  if (FaultCheck(FAULT_WRITE)) {
    FailWrite(f, text, length);
    return -1;
  }
  if (WriteBytes(f, text, length) == length) return 0;
  MarkWriteFailed(f);
  return -1;
}

int DosPutc(int c, DosFile* f) {
  if (!f) return -1;
  if (FaultCheck(FAULT_WRITE)) {
    MarkWriteFailed(f);
    return -1;
  }
  char byte = static_cast<char>(c);
  if (WriteBytes(f, &byte, 1) == 1) return c & 0xFF;
  MarkWriteFailed(f);
  return -1;
}

int DosPrintf(DosFile* f, const char* format, ...) {
  if (!f) return -1;
  char small[1024];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) return -1;
  char* text = small;
  if (static_cast<size_t>(length) >= sizeof small) {
    text = static_cast<char*>(malloc(static_cast<size_t>(length) + 1));
    if (!text) {
      MarkWriteFailed(f);
      return -1;
    }
    va_start(args, format);
    vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    va_end(args);
  }
  size_t size = static_cast<size_t>(length);
  int result = length;
  if (FaultCheck(FAULT_WRITE)) {
    FailWrite(f, text, size);
    result = -1;
  } else if (WriteBytes(f, text, size) != size) {
    MarkWriteFailed(f);
    result = -1;
  }
  if (text != small) free(text);
  return result;
}

// ---- Positions and flushing ----------------------------------------------

int DosSeek(DosFile* f, int64_t offset, int whence) {
  if (!f) return -1;
  int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = LogicalPosition(f);
  } else if (whence == SEEK_END) {
    int64_t length = DosFileLength(f);
    if (length < 0) return -1;
    base = length;
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
    errno = EINVAL;
    return -1;
  }
  int64_t target = base + offset;
  f->eof = 0;
  int64_t bufferStart = f->fdPos - static_cast<int64_t>(f->end);
  if (f->state == kReading && target >= bufferStart + static_cast<int64_t>(f->altered) && target <= f->fdPos) {
    f->pos = static_cast<size_t>(target - bufferStart);  // inside the read-ahead
    return 0;
  }
  if (FlushPending(f) != 0) return -1;
  return Reposition(f, target);
}

int64_t DosTell(DosFile* f) { return f ? LogicalPosition(f) : -1; }

void DosRewind(DosFile* f) {
  if (!f) return;
  DosSeek(f, 0, SEEK_SET);
  f->error = 0;
}

int DosEof(DosFile* f) { return f ? f->eof : 1; }

int DosError(DosFile* f) { return f ? f->error : 1; }

int64_t DosFileLength(DosFile* f) {
  if (!f) return -1;
  if (FlushPending(f) != 0) return -1;
  struct stat info;
  if (fstat(f->fd, &info) != 0) return -1;
  return info.st_size;
}

const unsigned char* DosMapFile(DosFile* f, int64_t* size) {
  *size = 0;
  if (!f || !f->canRead) return nullptr;
  if (FaultCheck(FAULT_READ)) {
    f->error = 1;
    errno = EIO;
    return nullptr;
  }
  struct stat info;
  if (fstat(f->fd, &info) != 0) return nullptr;
  if (info.st_size <= 0) {
    errno = EINVAL;
    return nullptr;
  }
  void* bytes = mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, f->fd, 0);
  if (bytes == MAP_FAILED) return nullptr;
  *size = info.st_size;
  return static_cast<const unsigned char*>(bytes);
}

void DosUnmapFile(const unsigned char* bytes, int64_t size) {
  if (bytes != nullptr && size > 0) munmap(const_cast<unsigned char*>(bytes), static_cast<size_t>(size));
}

void DosReleaseMapped(DosFile* f, const unsigned char* bytes, int64_t from, int64_t to) {
  if (!f || bytes == nullptr) return;
  const int64_t page = sysconf(_SC_PAGESIZE);
  int64_t first = (from + page - 1) / page * page, last = to / page * page;
  if (last <= first) return;
  // The mapping's pages first, so that the file's cached pages are no
  // longer in use and can go.
  madvise(const_cast<unsigned char*>(bytes) + first, static_cast<size_t>(last - first), MADV_DONTNEED);
  posix_fadvise(f->fd, first, last - first, POSIX_FADV_DONTNEED);
}

int DosReserve(DosFile* f, int64_t size) {
  if (!f || size <= 0) return -1;
  return fallocate(f->fd, FALLOC_FL_KEEP_SIZE, 0, size) == 0 ? 0 : -1;
}

int DosSetBufferSize(DosFile* f, size_t size) {
  if (!f || size < kSmallBuffer || f->state != kIdle || f->end != 0) return -1;
  char* buf = static_cast<char*>(realloc(f->buf, size));
  if (!buf) return -1;
  f->buf = buf;
  f->cap = size;
  f->ahead = size;
  return 0;
}

int DosFlush(DosFile* f) { return f ? FlushPending(f) : -1; }

int DosCommit(DosFile* f) {
  if (!f) return -1;
  if (FlushPending(f) != 0) return -1;
  if (fsync(f->fd) == 0) {
    WriteLogSync(f->fd);
    return 0;
  }
  MarkWriteFailed(f);
  return -1;
}
