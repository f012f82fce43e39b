// proc_fds.h - the open descriptors of running processes, from /proc.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace sim {

struct OpenFile {
  pid_t pid;
  int fd;
  std::string proc;    // "PROC_DIR/PID"
  std::string target;  // what the descriptor points to, as the kernel says
};

// Every descriptor of every process this user may inspect whose target
// starts with |prefix| followed by "/" (all descriptors for an empty
// prefix), in pid and descriptor order.  |proc_dir| is the /proc to read:
// a box's own one (/proc/PID/root/proc) lists only the box's processes.
std::vector<OpenFile> open_files_under(const std::string& prefix, const std::string& proc_dir = "/proc");
// The same for one process.
std::vector<OpenFile> open_files_of(pid_t pid, const std::string& prefix);

}  // namespace sim
