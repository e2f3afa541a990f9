// tvkix: the spool indexer's program entry.
#include "indexer/run.h"

int main(int argc, char** argv) { IndexerMain(argc, argv); }
