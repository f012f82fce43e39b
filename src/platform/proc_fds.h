// proc_fds.h - whether a process's own descriptors hold a file, shared by
// both backends.
#pragma once

#include <sys/types.h>

namespace platform {

// True when a link in /proc/|pid|/fd/ reads exactly |target| (a path as
// the kernel names it), or |target| removed since.  A process that is gone, or whose descriptors
// cannot be read, holds nothing.
bool fds_hold(pid_t pid, const char* target);

}  // namespace platform
