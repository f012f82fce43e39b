// usage.cpp - how many bytes the files under a folder take.
#include "common/usage.h"

#include <dirent.h>
#include <string.h>
#include <sys/stat.h>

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

}  // namespace sim
