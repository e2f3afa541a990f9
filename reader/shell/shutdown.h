// The reader's single exit path and what it undoes: graphics mode (left at
// exit, entered again after an external program) and the spool lock this run
// holds.
#pragma once

// Takes the spool lock, asking whether to go on when it cannot be created.
// 0 when this run holds it (or the user chose to go on), -1 when declined.
int TakeLock();
// Solid lines, replace mode and the grey fill pattern: the run's drawing state.
void SetRunDrawingState();
// Enters graphics mode again (exits with 1 when it cannot), then the title and
// blank key labels.
void RestoreGraphics();
[[noreturn]] void ReaderExit(const char* message, int code);
