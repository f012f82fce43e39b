// usage.cpp - how many bytes the files under a folder take.
#include "common/usage.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace sim {

namespace {

// A folder read through its own descriptor, which it closes.
struct Dir {
  explicit Dir(int fd) : d(fd >= 0 ? fdopendir(fd) : nullptr) {
    if (fd >= 0 && !d) close(fd);
  }
  ~Dir() {
    if (d) closedir(d);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* d;
};

constexpr int kMaxDepth = 32;
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Each entry looked at by its name in its folder, not by a whole path
// walked again from the root: a device's df is one statfs, and the
// simulated one should not cost a boot many times that.
int64_t walk(int fd, int depth) {
  if (depth > kMaxDepth) return 0;
  Dir d(fd);
  if (!d.d) return 0;
  int64_t total = 0;
  while (dirent* e = readdir(d.d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    struct stat st;
    if (fstatat(dirfd(d.d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // removed meanwhile
    if (S_ISREG(st.st_mode)) total += st.st_size;
    if (S_ISDIR(st.st_mode)) total += walk(openat(dirfd(d.d), e->d_name, kDirFlags), depth + 1);
  }
  return total;
}

}  // namespace

// The folder itself as named (a link to it included, as before); below it
// no link is followed.
int64_t bytes_under(const std::string& host_dir) {
  return walk(open(host_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), 0);
}

bool own_file_system(const std::string& host_dir) {
  struct stat dir, parent;
  return stat(host_dir.c_str(), &dir) == 0 && stat((host_dir + "/..").c_str(), &parent) == 0 &&
         dir.st_dev != parent.st_dev;
}

bool fs_usage(const std::string& host_dir, FsUsage* out) {
  struct statvfs v;
  if (statvfs(host_dir.c_str(), &v) != 0) return false;
  const int64_t unit = static_cast<int64_t>(v.f_frsize);
  out->size = static_cast<int64_t>(v.f_blocks) * unit;
  out->used = static_cast<int64_t>(v.f_blocks - v.f_bfree) * unit;
  out->free = static_cast<int64_t>(v.f_bavail) * unit;
  return true;
}

}  // namespace sim
