// Framed progress windows.
#pragma once

struct Progress;

// style 2 adds a "%d%%" figure; size 1..4 gives a bar of size x 100 pixels.
// Returns nullptr when no window can be shown; the other calls accept nullptr.
Progress* ProgressOpen(int style, int x, int y, int size, long low, long high, const char* title);
void ProgressStep(Progress* progress, long value);  // values outside low..high are ignored
void ProgressClose(Progress* progress);
