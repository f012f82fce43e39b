/* reply_floor.c - the file work of the flag reply and nothing else: the
 * private flag copied into the reply file and the request word cleared,
 * below $PRIVLOG_ROOT.  The floor of a whole privlog run that serves it. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static int path(char* buf, size_t size, const char* device_path) {
  const char* root = getenv("PRIVLOG_ROOT");
  int n = snprintf(buf, size, "%s%s", root ? root : "", device_path);
  return n > 0 && (size_t)n < size;
}

int main(void) {
  char flag[4096], result[4096], ops[4096];
  if (!path(flag, sizeof(flag), "/logger/flag") ||
      !path(result, sizeof(result), "/data/data/com.kestronvel.loggerservice/result.txt") ||
      !path(ops, sizeof(ops), "/data/data/com.kestronvel.loggerservice/log_ops.txt"))
    return 1;
  int value = 0;
  int fd = open(flag, O_RDONLY);
  if (fd < 0 || read(fd, &value, sizeof(value)) != sizeof(value)) return 1;
  close(fd);
  fd = open(result, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || write(fd, &value, sizeof(value)) != sizeof(value) || close(fd) != 0) return 1;
  value = 0;
  fd = open(ops, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd < 0 || write(fd, &value, sizeof(value)) != sizeof(value) || close(fd) != 0) return 1;
  return 0;
}
