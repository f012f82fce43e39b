// int_file.cpp - read and write of the integer files.
#include "files/int_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "files/regular_file.h"
#include "platform/platform.h"

namespace {

// Reads up to |size| bytes; the count read, or -1 on an error.
ssize_t read_full(int fd, void* buffer, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t r = read(fd, static_cast<char*>(buffer) + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return got > 0 ? static_cast<ssize_t>(got) : -1;
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

int read_int_file(const char* path, void* buffer, size_t size) {
  platform::UniqueFd fd = open_regular(path, O_RDONLY);
  if (!fd) return -1;
  if (read_full(fd.get(), buffer, size) != static_cast<ssize_t>(size)) {
    // Whole items read: none.
    platform::logE("get_index fail rc=%d  !!\n", 0);
    return -1;
  }
  return 1;
}

int write_int_file(const char* path, const void* buffer, size_t size) {
  platform::UniqueFd fd = open_rewrite(path);
  if (!fd) return -1;
  if (!write_all(fd.get(), buffer, size)) return -1;
  return finish_rewrite(fd, static_cast<off_t>(size)) ? 0 : -1;
}
