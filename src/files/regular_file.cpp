// regular_file.cpp - opening the files privlog reads and writes for others.
#include "files/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

bool regular_file_exists(const char* path) {
  struct stat st;
  if (platform::lstat(path, &st) != 0) {
    // Absence is an answer; any other failure is the file system's, and said,
    // or a flag that could not be read would pass for one never set.
    if (errno != ENOENT && errno != ENOTDIR) platform::logE("%s unreadable: %s\n", path, strerror(errno));
    return false;
  }
  return S_ISREG(st.st_mode);
}

platform::UniqueFd open_regular(const char* path, int flags, struct stat* status) {
  platform::UniqueFd fd = platform::open(path, flags | O_NOFOLLOW | O_NONBLOCK, 0666);
  struct stat own;
  struct stat& st = status ? *status : own;
  if (fd && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
    fd.reset();
    errno = EINVAL;
  }
  return fd;
}

platform::UniqueFd open_rewrite(const char* path) {
  // The status the open took serves the link count: no second fstat.
  struct stat st;
  platform::UniqueFd fd = open_regular(path, O_WRONLY, &st);
  if (!fd && errno == ENOENT) fd = open_regular(path, O_WRONLY | O_CREAT | O_EXCL, &st);
  if (fd && st.st_nlink != 1) fd.reset();
  return fd;
}

bool finish_rewrite(platform::UniqueFd& fd, off_t length) {
  bool cut = ftruncate(fd.get(), length) == 0;
  return fd.close() && cut;
}
