// regular_file.cpp - opening the files privlog reads and writes for others.
#include "files/regular_file.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/direct_calls.h"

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

platform::UniqueFd open_regular(const char* path, int flags, struct stat* st) {
  platform::UniqueFd fd = platform::open(path, flags | O_NOFOLLOW | O_NONBLOCK, 0666);
  struct stat own;
  if (!st) st = &own;
  // The type is judged on the open descriptor, not the path, so what was checked is what gets
  // used.
  if (fd && (platform::fstat(fd.get(), st) != 0 || !S_ISREG(st->st_mode))) {
    fd.reset();
    // Set after reset(), whose close could change errno; not being ENOENT, it also keeps
    // open_rewrite() from trying to create.
    errno = EINVAL;
  }
  return fd;
}

platform::UniqueFd open_rewrite(const char* path, struct stat* st) {
  struct stat own;
  if (!st) st = &own;
  platform::UniqueFd fd = open_regular(path, O_WRONLY, st);
  // O_EXCL makes this second open fail if anything, even a dangling link, appeared since the
  // first.
  if (!fd && errno == ENOENT) fd = open_regular(path, O_WRONLY | O_CREAT | O_EXCL, st);
  // A count of 0, a file unlinked since the open, is refused too.
  if (fd && st->st_nlink != 1) fd.reset();
  return fd;
}

ssize_t read_up_to(int fd, void* data, size_t size) {
  size_t got = 0;
  while (got < size) {
    ssize_t r = platform::direct_read(fd, static_cast<char*>(data) + got, size - got);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    // End of file gives a short count, not an error, so callers compare it with |size|.
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<ssize_t>(got);
}

bool write_all(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t w = platform::direct_write(fd, p, size);
    if (w < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as failure, or the loop might never end.
    if (w <= 0) return false;
    p += w;
    size -= static_cast<size_t>(w);
  }
  return true;
}

bool finish_rewrite(platform::UniqueFd& fd, off_t length) {
  bool cut = platform::direct_ftruncate(fd.get(), length) == 0;
  // close() stands first so that a failed cut cannot skip it.
  return fd.close() && cut;
}
