// The indexer's run: the program's entry and the opening of the spool files.
#pragma once

// The whole run, from the settings to the exit status; never returns.
[[noreturn]] void IndexerMain(int argc, char** argv);
// Opens incoming.nws and incoming.mai (converting LF-only line ends), loads
// the action file when asked and opens incoming.idx for news in separator
// format when asked; ends the run when neither text can be opened. 0.
int OpenSpoolFiles(bool useIndexFile, bool loadActionFile);
