/* reply_floor.c - the file work of the flag reply and nothing else, below
 * $PRIVLOG_ROOT: the request word read, the private flag copied into the
 * reply file, the request word cleared.  The floor of a whole privlog run
 * that serves it, so each file is opened, checked and written as privlog
 * does it: no links followed, regular files only, and a file written over
 * is rewritten in place and then cut to length (never opened with
 * O_TRUNC).  Only privlog's log lines are left out. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#define OPEN_FLAGS (O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)
#define FILE_MODE 0666

static int path(char* buf, size_t size, const char* device_path) {
  const char* root = getenv("PRIVLOG_ROOT");
  int n = snprintf(buf, size, "%s%s", root ? root : "", device_path);
  return n > 0 && (size_t)n < size;
}

static int open_regular(const char* file, int flags) {
  int fd = open(file, flags | OPEN_FLAGS, FILE_MODE);
  struct stat st;
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

static int open_rewrite(const char* file) { return open_regular(file, O_WRONLY | O_CREAT); }

static int finish_rewrite(int fd, off_t length) {
  int cut = ftruncate(fd, length) == 0;
  return close(fd) == 0 && cut;
}

int main(void) {
  char flag[4096], result[4096], ops[4096];
  if (!path(flag, sizeof(flag), "/logger/flag") ||
      !path(result, sizeof(result), "/data/data/com.kestronvel.loggerservice/result.txt") ||
      !path(ops, sizeof(ops), "/data/data/com.kestronvel.loggerservice/log_ops.txt"))
    return 1;

  int word = 0;
  int fd = open_regular(ops, O_RDONLY);
  if (fd < 0 || read(fd, &word, sizeof(word)) != sizeof(word) || close(fd) != 0) return 1;

  /* The copy reads until the end of the flag file, as a copy of any file. */
  int from = open_regular(flag, O_RDONLY);
  int to = from < 0 ? -1 : open_rewrite(result);
  if (to < 0) return 1;
  char buf[4096];
  off_t written = 0;
  ssize_t r;
  while ((r = read(from, buf, sizeof(buf))) > 0) {
    if (write(to, buf, (size_t)r) != r) return 1;
    written += r;
  }
  if (r < 0 || close(from) != 0 || !finish_rewrite(to, written)) return 1;

  word = 0;
  fd = open_rewrite(ops);
  if (fd < 0 || write(fd, &word, sizeof(word)) != sizeof(word) || !finish_rewrite(fd, sizeof(word)))
    return 1;
  return 0;
}
