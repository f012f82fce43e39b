// direct_calls.h - system calls the product makes in one or two places,
// made through syscall(2), which it calls anyway: a libc wrapper that only
// passes its arguments on would cost the device binary one more import
// each (a symbol, a name, a PLT slot and a relocation).  Results and errno
// are the wrappers'.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

inline int direct_fsync(int fd) { return static_cast<int>(syscall(SYS_fsync, fd)); }
inline int direct_syncfs(int fd) { return static_cast<int>(syscall(SYS_syncfs, fd)); }
// The length goes in one register: no 64-bit file offsets on a 32-bit
// CPU here.
static_assert(sizeof(off_t) == sizeof(long), "ftruncate's length is one argument");
inline int direct_ftruncate(int fd, off_t length) {
  return static_cast<int>(syscall(SYS_ftruncate, fd, length));
}
inline int direct_pipe2(int fds[2], int flags) {
  return static_cast<int>(syscall(SYS_pipe2, fds, flags));
}
inline int direct_socketpair(int domain, int type, int protocol, int fds[2]) {
  return static_cast<int>(syscall(SYS_socketpair, domain, type, protocol, fds));
}
inline int direct_shutdown(int fd, int how) { return static_cast<int>(syscall(SYS_shutdown, fd, how)); }
inline ssize_t direct_sendmsg(int fd, const msghdr* msg, int flags) {
  return static_cast<ssize_t>(syscall(SYS_sendmsg, fd, msg, flags));
}
inline ssize_t direct_recvmsg(int fd, msghdr* msg, int flags) {
  return static_cast<ssize_t>(syscall(SYS_recvmsg, fd, msg, flags));
}
// waitpid is wait4 without the usage.
inline pid_t direct_waitpid(pid_t pid, int* status, int options) {
  return static_cast<pid_t>(syscall(SYS_wait4, pid, status, options, nullptr));
}
// readlink is readlinkat from the working directory (the only form some
// CPUs have).
inline ssize_t direct_readlink(const char* path, char* buf, size_t size) {
  return static_cast<ssize_t>(syscall(SYS_readlinkat, AT_FDCWD, path, buf, size));
}

}  // namespace platform
