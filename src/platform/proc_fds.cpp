// proc_fds.cpp - whether a process's own descriptors hold a file.
#include "platform/proc_fds.h"

#include <dirent.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include <string_view>

#include "platform/bounded.h"

namespace platform {

namespace {

class UniqueDir {
 public:
  explicit UniqueDir(const char* path) : dir_(opendir(path)) {}
  ~UniqueDir() {
    if (dir_) closedir(dir_);
  }
  UniqueDir(const UniqueDir&) = delete;
  UniqueDir& operator=(const UniqueDir&) = delete;
  DIR* get() const { return dir_; }

 private:
  DIR* dir_;
};

// "/proc/" and a pid, "/fd/" and a descriptor number.
constexpr size_t kFdPathSize = 64;
constexpr std::string_view kDeleted = " (deleted)";

}  // namespace

bool fds_hold(pid_t pid, const char* target) {
  char fdDir[kFdPathSize];
  if (pid <= 0 || !bformat(fdDir, "/proc/%d/fd", static_cast<int>(pid))) return false;
  UniqueDir dir(fdDir);
  if (!dir.get()) return false;
  size_t want = strlen(target);
  while (struct dirent* entry = readdir(dir.get())) {
    if (entry->d_name[0] == '.') continue;
    char link[kFdPathSize + NAME_MAX];
    char seen[PATH_MAX];
    if (!bformat(link, "%s/%s", fdDir, entry->d_name)) continue;
    ssize_t n = readlink(link, seen, sizeof(seen));
    if (n <= 0 || static_cast<size_t>(n) < want || memcmp(seen, target, want) != 0) continue;
    // A file removed since it was opened reads with this after its path:
    // its writer still holds it.
    std::string_view rest(seen + want, static_cast<size_t>(n) - want);
    if (rest.empty() || rest == kDeleted) return true;
  }
  return false;
}

}  // namespace platform
