// direct_calls.h - system calls the product makes in one or two places,
// made through syscall(2), which it calls anyway: a libc wrapper that only
// passes its arguments on would cost the device binary one more import
// each (a symbol, a name, a PLT slot and a relocation).  Results and errno
// are the wrappers'.
#pragma once

#include <fcntl.h>
#include <stdint.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace platform {

inline ssize_t direct_read(int fd, void* buf, size_t size) {
  return static_cast<ssize_t>(syscall(SYS_read, fd, buf, size));
}
inline ssize_t direct_write(int fd, const void* buf, size_t size) {
  return static_cast<ssize_t>(syscall(SYS_write, fd, buf, size));
}
inline int direct_openat(int dir, const char* path, int flags, mode_t mode = 0) {
  return static_cast<int>(syscall(SYS_openat, dir, path, flags, mode));
}
// The process's end, as _exit(2) ends it: every thread (there is one).
[[noreturn]] inline void direct_exit(int status) {
  syscall(SYS_exit_group, status);
  __builtin_unreachable();
}
// A 64-bit CPU's newfstatat fills the struct stat of its libc; a 32-bit
// one has only the stat64 form, and there the libc's call stays.
inline int direct_fstatat(int dir, const char* path, struct stat* st, int flags) {
#ifdef SYS_newfstatat
  return static_cast<int>(syscall(SYS_newfstatat, dir, path, st, flags));
#else
  return ::fstatat(dir, path, st, flags);
#endif
}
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
inline int direct_kill(pid_t pid, int sig) { return static_cast<int>(syscall(SYS_kill, pid, sig)); }
inline int direct_access(const char* path, int mode) {
  return static_cast<int>(syscall(SYS_faccessat, AT_FDCWD, path, mode));
}
inline int direct_unlinkat(int dir, const char* name, int flags) {
  return static_cast<int>(syscall(SYS_unlinkat, dir, name, flags));
}
// Some CPUs have only renameat2, which is renameat with no flags.
inline int direct_renameat(int from, const char* name, int to, const char* newName) {
#ifdef SYS_renameat
  return static_cast<int>(syscall(SYS_renameat, from, name, to, newName));
#else
  return static_cast<int>(syscall(SYS_renameat2, from, name, to, newName, 0u));
#endif
}
inline int direct_prctl(int option, unsigned long a2, unsigned long a3 = 0) {
  return static_cast<int>(syscall(SYS_prctl, option, a2, a3, 0ul, 0ul));
}
// The soft limit of open descriptors (prlimit64 of this process: every CPU
// has it, with the same 64-bit layout); false on an error.
inline bool direct_open_limit(uint64_t* soft) {
  uint64_t lim[2] = {};
  if (syscall(SYS_prlimit64, 0, RLIMIT_NOFILE, nullptr, lim) != 0) return false;
  *soft = lim[0];
  return true;
}
// The ids' calls: on a 32-bit CPU their 32-bit forms, whose names end in
// "32".  A raw call sets the ids of the calling thread alone, which is the
// whole process: privlog runs no threads.
#ifdef SYS_setresuid32
constexpr long kSetGroups = SYS_setgroups32, kSetResGid = SYS_setresgid32,
               kSetResUid = SYS_setresuid32, kGetResGid = SYS_getresgid32,
               kGetResUid = SYS_getresuid32, kGetUid = SYS_getuid32;
#else
constexpr long kSetGroups = SYS_setgroups, kSetResGid = SYS_setresgid, kSetResUid = SYS_setresuid,
               kGetResGid = SYS_getresgid, kGetResUid = SYS_getresuid, kGetUid = SYS_getuid;
#endif
inline int direct_setgroups(size_t count, const gid_t* groups) {
  return static_cast<int>(syscall(kSetGroups, count, groups));
}
inline int direct_setresgid(gid_t r, gid_t e, gid_t s) {
  return static_cast<int>(syscall(kSetResGid, r, e, s));
}
inline int direct_setresuid(uid_t r, uid_t e, uid_t s) {
  return static_cast<int>(syscall(kSetResUid, r, e, s));
}
inline int direct_getresgid(gid_t* r, gid_t* e, gid_t* s) {
  return static_cast<int>(syscall(kGetResGid, r, e, s));
}
inline int direct_getresuid(uid_t* r, uid_t* e, uid_t* s) {
  return static_cast<int>(syscall(kGetResUid, r, e, s));
}
// getuid never fails.
inline uid_t direct_getuid() { return static_cast<uid_t>(syscall(kGetUid)); }
// readlink is readlinkat from the working directory (the only form some
// CPUs have).
inline ssize_t direct_readlink(const char* path, char* buf, size_t size) {
  return static_cast<ssize_t>(syscall(SYS_readlinkat, AT_FDCWD, path, buf, size));
}

// Anonymous memory: a 32-bit CPU has only mmap2, which differs from mmap
// in the offset's unit alone, and the offset here is always 0.
inline void* direct_map_anonymous(size_t size) {
#ifdef SYS_mmap2
  constexpr long kMmap = SYS_mmap2;
#else
  constexpr long kMmap = SYS_mmap;
#endif
  // -1 on a failure, which is MAP_FAILED.
  return reinterpret_cast<void*>(
      syscall(kMmap, nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0L));
}
inline int direct_munmap(void* p, size_t size) { return static_cast<int>(syscall(SYS_munmap, p, size)); }
// The clock read by the kernel rather than the vDSO: privlog reads it a
// few times a run, never in a hot loop.
inline int direct_clock_gettime(clockid_t clock, timespec* ts) {
  return static_cast<int>(syscall(SYS_clock_gettime, clock, ts));
}

}  // namespace platform
