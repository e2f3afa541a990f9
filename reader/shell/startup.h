// The top of the reader: its start-up and the out-of-memory handler it
// installs. Only the program's entry includes this.
#pragma once

int ReaderStartUp();
int OutOfMemorySave(unsigned long size);
