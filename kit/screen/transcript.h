// The transcript ($TVK_TRANSCRIPT): one screen event a line, fields separated by
// a tab, in the order they happen. Kit modules report their events here.
#pragma once

// Writes kind followed by each field; the list ends with nullptr.
void TranscriptEvent(const char* kind, ...) __attribute__((sentinel));
bool TranscriptActive();
// Closes the transcript and reads $TVK_TRANSCRIPT again at the next event (tests).
void TranscriptRestart();
