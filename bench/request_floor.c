/* request_floor.c - the file work of one request and nothing else, below
 * $PRIVLOG_ROOT: the fastest obvious C equivalent of a privlog request
 * run, the floor it is held against.  It reads the request word, does the
 * work of its first set bit among the requests that run no tool or only
 * df (flag on and off, the flag reply, the two size replies), and clears
 * the word, each file opened, checked and written as privlog does it.
 * Nothing is logged. */
#include "floor_common.h"

int main(void) {
  char logger[4096], flag[4096], result[4096], ops[4096];
  if (!sandbox_path(logger, sizeof(logger), "/logger/") ||
      !sandbox_path(flag, sizeof(flag), "/logger/flag") ||
      !sandbox_path(result, sizeof(result), "/data/data/com.kestronvel.loggerservice/result.txt") ||
      !sandbox_path(ops, sizeof(ops), "/data/data/com.kestronvel.loggerservice/log_ops.txt"))
    return 1;
  if (access(logger, F_OK) != 0) return 1;

  int word = 0;
  if (!read_int(ops, &word)) return 1;
  struct stat st;
  if (word & 0x01) {
    if (!write_int(flag, 1)) return 1;
  } else if (word & 0x02) {
    if (!write_int(flag, 0)) return 1;
  } else if (word & 0x10) {
    /* At most the flag's four bytes, as privlog copies them. */
    int from = open_regular(flag, O_RDONLY);
    int to = from < 0 ? -1 : open_rewrite(result);
    if (to < 0) return 1;
    char buf[4];
    ssize_t r = read(from, buf, sizeof(buf));
    if (r < 0 || write(to, buf, (size_t)r) != r || close(from) != 0 || ftruncate(to, r) != 0 ||
        close(to) != 0)
      return 1;
  } else if (word & (0x20 | 0x40)) {
    if (lstat(result, &st) == 0 && S_ISREG(st.st_mode)) {
      int mb = df_logger_mb(word & 0x20 ? 3 : 1);
      if (!write_int(result, mb < 0 ? 0 : mb)) return 1;
    }
  }
  return write_int(ops, 0) ? 0 : 1;
}
