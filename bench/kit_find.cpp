// One wildcard search run to its end through the kit's find first / find
// next, as an import or attachment pattern walks a directory; prints the
// number of files found. bench/kit_find.sh times it against ls.
#include <cstdio>

#include "kit/dos.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: kit_find DOS-PATTERN   (drive C: is $TVK_DRIVE_C)\n");
    return 2;
  }
  DosFindData found;
  long count = 0;
  for (int r = DosFindFirst(argv[1], 0, &found); r == 0; r = DosFindNext(&found)) count++;
  printf("%ld\n", count);
  return 0;
}
