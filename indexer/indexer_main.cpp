// tvkix: the spool indexer's program entry.
#include "indexer/indexer.h"

int main(int argc, char** argv)
{
  IndexerMain(argc, argv);
}
