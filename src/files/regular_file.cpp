// regular_file.cpp - opening the files privlog reads and writes for others.
#include "files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

platform::UniqueFd open_regular(const char* path, int flags, Links links) {
  if (links == Links::NoFollow) flags |= O_NOFOLLOW;
  platform::UniqueFd fd = platform::open(path, flags | O_NONBLOCK, 0666);
  struct stat st;
  if (fd && (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) fd.reset();
  return fd;
}

platform::UniqueFd open_rewrite(const char* path, Links links) {
  return open_regular(path, O_WRONLY | O_CREAT, links);
}

bool finish_rewrite(platform::UniqueFd& fd, off_t length) {
  bool cut = ftruncate(fd.get(), length) == 0;
  return fd.close() && cut;
}
