// proc_info.h - what /proc says of a process and of the locks on a file:
// how the simulator checks that a recorded pid is still what it was.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// A granted lock of /proc/locks.
struct LockLine {
  std::string kind;  // FLOCK, POSIX, OFDLCK, ...
  bool write = false;
  pid_t pid = 0;
  unsigned major = 0, minor = 0;  // the file system's device
  unsigned long long inode = 0;
};
// One line of /proc/locks; nothing for a waiter ("->") or a line that is
// none.
std::optional<LockLine> parse_lock_line(std::string_view line);

// The parent pid in a /proc/PID/stat text (the command may hold spaces
// and parentheses: the fields follow the last ')').
std::optional<pid_t> parse_stat_ppid(std::string_view stat);

// The process holding an exclusive flock on the open file |fd|, or 0.
pid_t flock_holder(int fd);
// The parent of |pid|, or 0.
pid_t parent_of(pid_t pid);
// Whether |a| and |b| (0 is this process) are in the same namespace of
// |kind| ("user", "mnt"); nothing when one of them cannot be seen.
std::optional<bool> same_namespace(pid_t a, pid_t b, const char* kind);

}  // namespace sim
