// DOS services over the host: drive map and path translation, binary and text
// streams, create-exclusive open, rename, delete, mkdir, durable replacement,
// temporary names, wildcard search, local time and running a program.
//
// Paths given to these functions are DOS paths ("c:\_dat\tvk.cfg", "\x", "a\b");
// drive X: is the host directory $TVK_DRIVE_X (C: defaults to ~/.tvk/drive_c
// where it exists, else $XDG_DATA_HOME/tolvek).
// Every service counts its calls for fault injection (fault.h): open, read,
// write, close, rename, remove, mkdir and truncate can be made to fail or crash
// on purpose.
//
// Results follow the system's convention: 0 success, -1 failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

// ---- Paths --------------------------------------------------------------

// Translates a DOS path into a host path. Returns 0, or -1 when the drive has
// no directory or the result does not fit in size bytes.
int DosHostPath(const char* dosPath, char* hostPath, size_t size);

// Host directory of drive letter (either case), or nullptr when the drive does not exist.
const char* DosDriveRoot(char drive);

// ---- Streams ------------------------------------------------------------

// An open stream. Text mode ('t', or no 'b') reads CR LF as LF and writes LF as
// CR LF; binary mode passes every byte. Positions are byte offsets in the file.
struct DosFile;

// mode: "rb", "rt", "wb", "wt", "ab", "at", "r+b", "w+b" (as fopen, plus 't');
// an 'x' after "w" creates the file only when no file, directory or link has
// that name (errno EEXIST otherwise) and never follows a link, as a program's
// own temporary file must be made. Returns nullptr on failure (errno set).
DosFile* DosOpen(const char* path, const char* mode);
// Closes the stream. Returns -1 when an earlier write failed, the final flush
// failed or the close itself failed; the stream is released in every case.
int DosClose(DosFile* f);

size_t DosRead(void* buf, size_t size, DosFile* f);
// Reads one line like fgets (at most size - 1 bytes, LF kept). In text mode a
// CR LF at the end of the piece read arrives as LF. Returns buf, or nullptr at end.
char* DosGets(char* buf, int size, DosFile* f);
// Reads one line without copying it: returns a view into the stream's own
// buffer, LF included when the line has one, with its byte count (NUL bytes
// count like any other) in *length. The view is not NUL-terminated and stays
// valid until the next call on the stream. In text mode a CR LF at the end
// arrives as LF. A line longer than the stream's buffer (at least 4 KB)
// arrives in pieces of at most the buffer's size, only the last one ending
// with LF. Returns nullptr (*length 0) at the end or on a read error. One
// call of the read service, as DosGets.
const char* DosReadLine(DosFile* f, size_t* length);
int DosGetc(DosFile* f);  // next byte or EOF (-1)

// Writes return the bytes written; short on failure, which also sets the error flag.
size_t DosWrite(const void* buf, size_t size, DosFile* f);
int DosPuts(const char* text, DosFile* f);  // 0, or -1
int DosPutc(int c, DosFile* f);             // c, or -1
int DosPrintf(DosFile* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

int DosSeek(DosFile* f, int64_t offset, int whence);  // SEEK_SET/CUR/END; 0 or -1
int64_t DosTell(DosFile* f);
void DosRewind(DosFile* f);
int DosEof(DosFile* f);             // nonzero once a read hit the end
int DosError(DosFile* f);           // nonzero once a read or write failed
int64_t DosFileLength(DosFile* f);  // size of the open file in bytes, -1 on failure
// Maps the whole file of a stream (opened for reading) into memory, read
// only, in one call of the read service: *size receives its length. The
// bytes stay valid until DosUnmapFile, whatever the stream does meanwhile;
// they are mapped at once, as a caller that maps a file reads all of it.
// nullptr on failure (errno set); an empty file cannot be mapped.
const unsigned char* DosMapFile(DosFile* f, int64_t* size);
void DosUnmapFile(const unsigned char* bytes, int64_t size);
// Lets the system have back the memory of bytes[from .. to) of a mapped file
// (the whole pages within), which a caller is done with: they stay readable,
// read from the file again should the caller look at them once more.
void DosReleaseMapped(DosFile* f, const unsigned char* bytes, int64_t from, int64_t to);
// Reserves room on disk for a file that will grow to size bytes (its length
// stays as it is). 0, or -1 (the file system cannot; writing still works).
int DosReserve(DosFile* f, int64_t size);
// Gives a stream that has not been read or written yet a buffer of size
// bytes, for a stream that moves much more than most. 0, or -1 (the stream
// keeps its buffer).
int DosSetBufferSize(DosFile* f, size_t size);

int DosFlush(DosFile* f);   // buffered bytes to the operating system; 0 or -1
int DosCommit(DosFile* f);  // flush, then to the disk itself (fsync); 0 or -1

// ---- Files and directories ---------------------------------------------

// Creates an empty file only when none exists (write-only, exclusive) and closes it.
int DosCreateNew(const char* path);
int DosRename(const char* from, const char* to);  // replaces an existing target at once
int DosRemove(const char* path);
int DosMkdir(const char* path);         // one level
int64_t DosPathSize(const char* path);  // file size, or -1 when it does not exist
int DosIsFile(const char* path);        // 1 for an existing ordinary file, else 0
// 1 when anything has that name (a file, a directory, a link even to nothing), else 0.
int DosPathExists(const char* path);
// Cuts the file to length bytes (the truncate service for fault injection). 0 or -1.
int DosTruncate(const char* path, int64_t length);

// Durable replacement: temp (already written, committed and closed) takes the
// name target in one step, then target's directory is flushed. 0 or -1; on
// failure target is unchanged and temp still exists, except when only the
// final directory flush failed (the new file then already has the name).
int DosReplace(const char* temp, const char* target);

// Makes "%c:\tvk_XXXXXX" with the X positions chosen so that no such file exists.
// Returns 0, or -1 (out empty) when no unique name could be made.
int DosMakeTempName(char drive, char* out, size_t size);
// The same family of names in the directory of path ("c:\docs\a.txt" ->
// "c:\docs\tvk_k3x9q0"), for a temporary file that must take path's name
// by a rename. 0, or -1 (out empty).
int DosMakeTempNameBeside(const char* path, char* out, size_t size);
// Creates and opens ("wbx") a new file under a fresh name of that family
// beside path, trying other names while one is taken. nullptr (out empty) on failure.
DosFile* DosCreateTempBeside(const char* path, char* out, size_t size);

// ---- Wildcard search ----------------------------------------------------

enum {
  DOS_ATTR_READONLY = 0x01,
  DOS_ATTR_HIDDEN = 0x02,
  DOS_ATTR_SYSTEM = 0x04,
  DOS_ATTR_DIRECTORY = 0x10,
  DOS_ATTR_ARCHIVE = 0x20,
};

// The find record. Names are returned in ascending byte order so that a search
// is repeatable; deleting the file just found does not disturb the search.
// Find first reads the directory once; each find next costs a lookup in
// that listing, so a whole search is linear in the directory's size.
struct DosFindData {
  unsigned char attrib;
  unsigned short time;  // DOS packed time of last change
  unsigned short date;  // DOS packed date of last change
  int64_t size;
  char name[256];
  // private to the search
  char pattern[256];
  char dir[1024];
  unsigned long search;  // the kit's listing of the directory for this search
};

// Ordinary files matching pattern (DOS wildcards * and ? in the last component,
// case ignored; directories and names beginning with '.' never match).
// Returns 0 when one was found, -1 when none.
int DosFindFirst(const char* pattern, unsigned attrib, DosFindData* data);
int DosFindNext(DosFindData* data);

// True when name matches a DOS wildcard pattern (no directory part), case ignored.
bool DosWildcardMatch(const char* pattern, const char* name);

// ---- Time and programs ----------------------------------------------------

// Runs command through /bin/sh and waits for it; returns its exit status, -1
// when it could not be started.
int DosSystem(const char* command);

// Quotes a host path for /bin/sh into out. Returns 0, or -1 when it does not fit.
int DosShellQuote(const char* hostPath, char* out, size_t size);
