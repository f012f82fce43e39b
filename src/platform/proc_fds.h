// proc_fds.h - whether a process's descriptor holds a file, shared by both
// backends.
#pragma once

#include <sys/types.h>

namespace platform {

// True when /proc/|pid|/fd/|fd| links to exactly |target| (a path as the
// kernel names it), or to |target| removed since it was opened.  A process
// that is gone, or whose descriptors cannot be read, holds nothing.
bool fd_holds(pid_t pid, int fd, const char* target);

}  // namespace platform
