// syscalls.h - what the crash tracer knows of the calls it counts: their
// names, and which of them a fault may fail with EIO or ENOSPC, or cut the
// power before (x86-64 numbers).
#pragma once

#include <string>
#include <string_view>

namespace crash {

// The name of system call |nr|, or "syscall_NR".
std::string syscall_name(long nr);

// The calls a failure of the disk or of a pipe can fail: reading, writing,
// flushing, naming and removing files, listing directories, starting a
// program.
bool may_fail_eio(long nr);
// Those of them that need room: writes, creations, renames, flushes.
bool may_fail_enospc(long nr, unsigned long flags_arg);
// Calls after which what reached the disk may differ: every call that
// writes, names, removes or flushes, and the end of a process.
bool may_cut_before(long nr);

// Whether a call on |target| (an fd's /proc link text or a path) is one a
// fault is put into: files of the device, pipes and sockets between the
// job's processes.  The programs' own libraries, /proc and the stand-ins
// of the platform's services (the device log, the properties) are left
// alone.
bool target_in_scope(std::string_view target, std::string_view device_root);

// Index of the argument that names the call's file: 0 for the fd of
// read/write-like calls, -1 for calls that take a path (in |path_arg|),
// -2 when neither.
int fd_arg(long nr);
int path_arg(long nr);

}  // namespace crash
