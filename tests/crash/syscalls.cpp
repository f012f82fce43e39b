// syscalls.cpp - names and fault classes of the calls the crash tracer counts.
#include "crash/syscalls.h"

#include <fcntl.h>
#include <sys/syscall.h>

namespace crash {

namespace {

// Answers what a tracer needs to know about a system call from one constant table: its printable
// name, which argument holds its descriptor or path, and which faults suit it. Each query by
// number goes through the same lookup, and a number the table lacks gets a harmless answer: a
// made-up name, false, or -1. The scope test at the end stands apart from the table and judges the
// file, pipe or socket a call works on. Nothing here changes at run time, so the queries may come
// in any order.
struct Call {
  long nr;
  const char* name;
  int fd_arg;    // -1: none
  int path_arg;  // -1: none
  // Set independently per call: unlink takes EIO and a cut but not ENOSPC, exit_group only a cut.
  bool eio, enospc, cut;
};

// Only the calls the jobs' programs make that touch files, pipes or
// sockets; the rest are named by number.
constexpr Call kCalls[] = {
    {SYS_read, "read", 0, -1, true, false, false},
    {SYS_write, "write", 0, -1, true, true, true},
    {SYS_pread64, "pread64", 0, -1, true, false, false},
    {SYS_pwrite64, "pwrite64", 0, -1, true, true, true},
    {SYS_readv, "readv", 0, -1, true, false, false},
    {SYS_writev, "writev", 0, -1, true, true, true},
    {SYS_open, "open", -1, 0, true, true, true},
    {SYS_openat, "openat", -1, 1, true, true, true},
    {SYS_creat, "creat", -1, 0, true, true, true},
    {SYS_close, "close", -1, -1, false, false, false},
    {SYS_fsync, "fsync", 0, -1, true, true, true},
    {SYS_fdatasync, "fdatasync", 0, -1, true, true, true},
    {SYS_syncfs, "syncfs", 0, -1, true, true, true},
    {SYS_sync, "sync", -1, -1, false, false, true},
    {SYS_rename, "rename", -1, 0, true, true, true},
    {SYS_renameat, "renameat", -1, 1, true, true, true},
    {SYS_renameat2, "renameat2", -1, 1, true, true, true},
    {SYS_unlink, "unlink", -1, 0, true, false, true},
    {SYS_unlinkat, "unlinkat", -1, 1, true, false, true},
    {SYS_mkdir, "mkdir", -1, 0, true, true, true},
    {SYS_mkdirat, "mkdirat", -1, 1, true, true, true},
    {SYS_copy_file_range, "copy_file_range", 2, -1, true, true, true},
    {SYS_sendfile, "sendfile", 0, -1, true, true, true},
    {SYS_ftruncate, "ftruncate", 0, -1, true, true, true},
    {SYS_fallocate, "fallocate", 0, -1, true, true, true},
    {SYS_getdents64, "getdents64", 0, -1, true, false, false},
    {SYS_fchown, "fchown", 0, -1, true, false, true},
    {SYS_fchownat, "fchownat", -1, 1, true, false, true},
    {SYS_chown, "chown", -1, 0, true, false, true},
    {SYS_lchown, "lchown", -1, 0, true, false, true},
    {SYS_fchmod, "fchmod", 0, -1, true, false, true},
    {SYS_fchmodat, "fchmodat", -1, 1, true, false, true},
    {SYS_linkat, "linkat", -1, 1, true, true, true},
    {SYS_sendmsg, "sendmsg", 0, -1, true, false, false},
    {SYS_recvmsg, "recvmsg", 0, -1, true, false, false},
    {SYS_sendto, "sendto", 0, -1, true, false, false},
    {SYS_recvfrom, "recvfrom", 0, -1, true, false, false},
    {SYS_fstat, "fstat", 0, -1, true, false, false},
    {SYS_newfstatat, "newfstatat", -1, 1, true, false, false},
    {SYS_statx, "statx", -1, 1, true, false, false},
    {SYS_statfs, "statfs", -1, 0, true, false, false},
    {SYS_fstatfs, "fstatfs", 0, -1, true, false, false},
    {SYS_execve, "execve", -1, 0, true, false, false},
    {SYS_exit_group, "exit_group", -1, -1, false, false, true},
    {SYS_exit, "exit", -1, -1, false, false, false},
    {SYS_clone, "clone", -1, -1, false, false, false},
    {SYS_clone3, "clone3", -1, -1, false, false, false},
    {SYS_vfork, "vfork", -1, -1, false, false, false},
    {SYS_wait4, "wait4", -1, -1, false, false, false},
    {SYS_kill, "kill", -1, -1, false, false, false},
    {SYS_socketpair, "socketpair", -1, -1, false, false, false},
    {SYS_pipe2, "pipe2", -1, -1, false, false, false},
    {SYS_dup2, "dup2", -1, -1, false, false, false},
    {SYS_dup3, "dup3", -1, -1, false, false, false},
    {SYS_fcntl, "fcntl", -1, -1, false, false, false},
    {SYS_lseek, "lseek", -1, -1, false, false, false},
    {SYS_mmap, "mmap", -1, -1, false, false, false},
    {SYS_munmap, "munmap", -1, -1, false, false, false},
    {SYS_brk, "brk", -1, -1, false, false, false},
    {SYS_setresuid, "setresuid", -1, -1, false, false, false},
    {SYS_setresgid, "setresgid", -1, -1, false, false, false},
    {SYS_prctl, "prctl", -1, -1, false, false, false},
    {SYS_rt_sigaction, "rt_sigaction", -1, -1, false, false, false},
    {SYS_rt_sigprocmask, "rt_sigprocmask", -1, -1, false, false, false},
    {SYS_readlink, "readlink", -1, -1, false, false, false},
    {SYS_access, "access", -1, 0, true, false, false},
    {SYS_faccessat, "faccessat", -1, 1, true, false, false},
    {SYS_faccessat2, "faccessat2", -1, 1, true, false, false},
};

// Linear scan, first match wins. The pointer leads into the static table, so it stays valid; null
// means not listed, and callers test for it.
const Call* find(long nr) {
  for (const Call& c : kCalls) {
    if (c.nr == nr) return &c;
  }
  return nullptr;
}

// substr clamps to the length of s, so a text shorter than the prefix compares unequal instead of
// throwing.
bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string syscall_name(long nr) {
  const Call* c = find(nr);
  // An unlisted 9999 becomes "syscall_9999".
  return c ? c->name : "syscall_" + std::to_string(nr);
}

bool may_fail_eio(long nr) {
  const Call* c = find(nr);
  return c && c->eio;
}

bool may_fail_enospc(long nr, unsigned long flags_arg) {
  const Call* c = find(nr);
  // The table decides first, so flags_arg matters only for calls it marks; creat needs no flag
  // test, as it always may create.
  if (!c || !c->enospc) return false;
  // An open needs room only when it may create the file.
  if (nr == SYS_open || nr == SYS_openat) return (flags_arg & O_CREAT) != 0;
  return true;
}

bool may_cut_before(long nr) {
  const Call* c = find(nr);
  return c && c->cut;
}

int fd_arg(long nr) {
  const Call* c = find(nr);
  // 0 is a real answer, the first argument, so compare with -1 rather than testing for truth.
  // copy_file_range gives 2, its output descriptor.
  return c ? c->fd_arg : -1;
}

int path_arg(long nr) {
  const Call* c = find(nr);
  // For the renames and linkat this is the old path; the *at forms give 1 because the directory
  // descriptor comes first.
  return c ? c->path_arg : -1;
}

bool target_in_scope(std::string_view target, std::string_view device_root) {
  // Must precede the slash test: the kernel names these like "pipe:[123]", with no path.
  if (starts_with(target, "pipe:") || starts_with(target, "socket:")) return true;
  if (target.empty() || target[0] != '/') return false;
  // The folder device's dev/ stands for the platform's services (logd, the
  // property service) and the simulator's records: not the disks.
  if (!device_root.empty()) {
    // device_root must end in a slash, as folder_job passes it. With "/t/dev/", "/t/dev/data/x"
    // leaves "data/x" and counts, while "/t/dev/dev/log" leaves "dev/log" and does not. Without
    // the slash the rest would start with "/dev/" and slip past the exclusion.
    return starts_with(target, device_root) &&
           !starts_with(target.substr(device_root.size()), "dev/");
  }
  // In a box the device's own paths.
  for (std::string_view p : {"/logger", "/data", "/system/bin/", "/sys/devices/platform/"}) {
    // "/logger" and "/data" match the directories themselves too; the entries ending in a slash
    // match only what lies below.
    if (starts_with(target, p)) return true;
  }
  return false;
}

}  // namespace crash
