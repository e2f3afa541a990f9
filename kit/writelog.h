// The write log: with TVK_WRITELOG=<host path> set, every change the file
// services make to the disk is appended to that file as it happens (one
// write call per record, so a killed process leaves whole records): opens for
// writing, the bytes written at their offsets, flushes to the disk (of a file
// or a directory), renames, removals and new directories. A test replays the
// log to see what a power cut at any record would have left: only what was
// flushed to the disk survives. Without the variable every hook is one
// compare.
//
// Records, each a line "<letter> <fields>\n", a write followed by its bytes:
//   O <id> <flags> <path>       a stream opened for writing (flags: T truncated, A append, K kept)
//   W <id> <offset> <length>    then the length bytes written at offset
//   S <id>                      the file of stream id flushed to the disk
//   X <id>                      stream id closed
//   P <path>                    the file or directory at path flushed to the disk
//   R <from>\t<to>              rename
//   U <path>                    removal
//   N <path>                    an empty file created (exclusive)
//   M <path>                    a new directory
//   C <length> <path>           the file cut to length
// Paths are host paths.
#pragma once

#include <cstddef>

// Reads TVK_WRITELOG again (for tests in one process).
void WriteLogReset();

// Hooks for the file services (kit/dos.cpp, kit/files.cpp).
void WriteLogOpen(int fd, const char* hostPath, int openFlags);
// After size bytes of data went to fd at its offset (the descriptor now stands after them).
void WriteLogWrite(int fd, const char* data, size_t size);
void WriteLogSync(int fd);
void WriteLogClose(int fd);
void WriteLogSyncPath(const char* hostPath);
void WriteLogRename(const char* from, const char* to);
void WriteLogRemove(const char* hostPath);
void WriteLogCreate(const char* hostPath);
void WriteLogMkdir(const char* hostPath);
void WriteLogTruncate(const char* hostPath, long long length);
