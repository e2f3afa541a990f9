// The indexer's settings: the keys of the configuration file's section "TVK"
// and the command line's options, into the global Indexer (indexer/spool.h).
#pragma once

// Reads the configuration file and the options; shows the usage and ends the
// run when they are wrong or name no user and host.
void ReadIndexerSettings(int argc, char** argv);
[[noreturn]] void ShowUsage();
