// The indexer's exit and its spool paths, which every module of the run calls:
// the single exit path, the exit on a failed read, and the path of a spool
// file. Below the run (run.cpp), which they serve.
#pragma once

#include "kit/dos.h"

enum { INDEXER_PATH_SIZE = 160 };  // spool directory (128 with backslash) + a file name

// Frees what the run holds, prints "\r\n%s\r\nExit code=%d\r\n" when there is a
// message and ends the program with code.
[[noreturn]] void IndexerExit(const char* message, int code);
// Ends the run with "Error reading <path>" when a read of the stream failed.
void ExitOnReadError(DosFile* stream, const char* name);
// "%s<name>" in the spool directory into path (INDEXER_PATH_SIZE bytes).
void SpoolFilePath(char* path, const char* name);
