// usage.cpp - how many bytes the files under a folder take.
#include "common/usage.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace sim {

namespace {

struct Dir {
  explicit Dir(const std::string& p) : d(opendir(p.c_str())) {}
  ~Dir() {
    if (d) closedir(d);
  }
  Dir(const Dir&) = delete;
  Dir& operator=(const Dir&) = delete;
  DIR* d;
};

constexpr int kMaxDepth = 32;

int64_t walk(const std::string& dir, int depth) {
  if (depth > kMaxDepth) return 0;
  Dir d(dir);
  if (!d.d) return 0;
  int64_t total = 0;
  while (dirent* e = readdir(d.d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) continue;  // removed meanwhile
    if (S_ISREG(st.st_mode)) total += st.st_size;
    if (S_ISDIR(st.st_mode)) total += walk(p, depth + 1);
  }
  return total;
}

}  // namespace

int64_t bytes_under(const std::string& host_dir) { return walk(host_dir, 0); }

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
