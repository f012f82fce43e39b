/* poll_floor.c - privlog-poll-floor N FILE1 FILE2: N polls of the size
 * monitor's work and nothing else, the floor of its poll: the device's df
 * run and read to the /logger line, the free size taken from it, and the
 * two current capture files stat'ed.  No pause, nothing logged. */
#include "floor_common.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: privlog-poll-floor N FILE1 FILE2\n");
    return 2;
  }
  long polls = strtol(argv[1], NULL, 10);
  long long sizes = 0;
  int free_mb = 0;
  for (long i = 0; i < polls; ++i) {
    free_mb += df_logger_mb(3);
    struct stat st;
    if (stat(argv[2], &st) == 0) sizes += st.st_size;
    if (stat(argv[3], &st) == 0) sizes += st.st_size;
  }
  return sizes > 0 && free_mb > 0 ? 0 : 1;
}
