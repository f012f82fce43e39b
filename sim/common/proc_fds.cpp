// proc_fds.cpp - the open descriptors of running processes, from /proc.
#include "common/proc_fds.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

namespace sim {

namespace {

// Lists open descriptors by walking the numeric names of a proc directory, then those of each
// process's fd directory, and reading every link found there. A directory that cannot be opened
// counts as empty and an unreadable link is skipped, so processes may exit during the walk.
bool all_digits(const char* s) {
  if (!*s) return false;
  for (; *s; ++s) {
    if (!isdigit(static_cast<unsigned char>(*s))) return false;
  }
  return true;
}

std::vector<int> numeric_entries(const std::string& dir) {
  std::vector<int> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (all_digits(e->d_name)) out.push_back(atoi(e->d_name));
  }
  closedir(d);
  // readdir promises no order; sorting here gives callers their pid and descriptor order.
  std::sort(out.begin(), out.end());
  return out;
}

// The character after the prefix must be a slash: "/data" takes "/data/x" but neither "/database"
// nor "/data" itself.
bool under(const std::string& path, const std::string& prefix) {
  if (prefix.empty()) return true;
  return path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0 &&
         path[prefix.size()] == '/';
}

void add_open_files(std::vector<OpenFile>& out, const std::string& proc_dir, pid_t pid,
                    const std::string& prefix) {
  std::string proc = proc_dir + "/" + std::to_string(pid);
  for (int fd : numeric_entries(proc + "/fd")) {
    char target[PATH_MAX];
    std::string link = proc + "/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
    if (n < 0) continue;  // closed meanwhile
    // readlink writes no terminating zero, so the length has to come from |n|.
    std::string t(target, static_cast<size_t>(n));
    if (under(t, prefix)) out.push_back(OpenFile{pid, fd, proc, t});
  }
}

}  // namespace

std::vector<OpenFile> open_files_under(const std::string& prefix, const std::string& proc_dir) {
  std::vector<OpenFile> out;
  for (int pid : numeric_entries(proc_dir)) add_open_files(out, proc_dir, pid, prefix);
  return out;
}

std::vector<OpenFile> open_files_of(pid_t pid, const std::string& prefix) {
  std::vector<OpenFile> out;
  add_open_files(out, "/proc", pid, prefix);
  return out;
}

}  // namespace sim
