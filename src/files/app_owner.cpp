// app_owner.cpp - work in an app's private directory, done by a child that
// has become the directory's owner and holds no capability.
#include "files/app_owner.h"

#include <errno.h>
#include <grp.h>
#include <linux/capability.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"

namespace {

// The child's exit status when it could not become the owner.
constexpr int kNotBecome = 126;
constexpr int kCapWords = 2;  // _LINUX_CAPABILITY_U32S_3

bool set_no_capabilities() {
  __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[kCapWords] = {};
  if (syscall(SYS_capset, &header, data) != 0) return false;
  // Read back: a kernel that kept any of them must not go on.
  __user_cap_data_struct now[kCapWords] = {};
  if (syscall(SYS_capget, &header, now) != 0) return false;
  for (const auto& w : now) {
    if (w.effective != 0 || w.permitted != 0 || w.inheritable != 0) return false;
  }
  return true;
}

// Takes |owner|'s identity for good: groups, gids, uids (real, effective
// and saved, so nothing can be taken back), then every capability, the
// ambient set, and any gain through a program it starts.  The bounding set
// is left as it is: it only caps what a program's file capabilities may
// add at exec, and with no new privileges nothing is added to an empty
// permitted set; capset cannot raise one either.
bool become(const AppOwner& owner) {
  gid_t gid = owner.gid;
  if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0) return false;
  if (setresuid(owner.uid, owner.uid, owner.uid) != 0) return false;
  if (!set_no_capabilities()) return false;
  clear_ambient_capabilities();
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  uid_t r, e, s;
  gid_t rg, eg, sg;
  return getresuid(&r, &e, &s) == 0 && r == owner.uid && e == owner.uid && s == owner.uid &&
         getresgid(&rg, &eg, &sg) == 0 && rg == gid && eg == gid && sg == gid;
}

}  // namespace

void clear_ambient_capabilities() {
  // Kernels before 4.3 have no ambient set, and so nothing to clear.
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
}

bool app_owner(const char* dirPath, AppOwner* owner) {
  struct stat st;
  // A missing directory is a normal case for its callers, not logged.
  if (platform::lstat(dirPath, &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    platform::logE("app directory %s refused: not a directory\n", dirPath);
    return false;
  }
  if (st.st_uid < kFirstAppUid || st.st_gid < kFirstAppUid) {
    platform::logE("app directory %s refused: owner %u:%u is no app's user\n", dirPath,
                   static_cast<unsigned>(st.st_uid), static_cast<unsigned>(st.st_gid));
    return false;
  }
  owner->uid = st.st_uid;
  owner->gid = st.st_gid;
  return true;
}

OwnerChild::OwnerChild(const char* dirPath, Serve serve, void* arg) {
  AppOwner owner;
  if (!app_owner(dirPath, &owner)) return;
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    ::close(fds[0]);
    // The log must stay reachable once the child can no longer open it.
    platform::hold_log_open();
    if (!become(owner)) {
      platform::logE("app directory %s refused: cannot become %u:%u\n", dirPath,
                     static_cast<unsigned>(owner.uid), static_cast<unsigned>(owner.gid));
      _exit(kNotBecome);
    }
    // _exit: nothing of the parent's (its buffered output) is done twice.
    _exit(serve(fds[1], arg));
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return;
  }
  pid_ = pid;
  channel_ = fds[0];
}

bool OwnerChild::finish() {
  if (channel_ >= 0) ::close(channel_);
  channel_ = -1;
  if (pid_ <= 0) return false;
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  return r > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool send_packet(int channel, const void* data, size_t size, int fd) {
  iovec iov = {const_cast<void*>(data), size};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    msg.msg_control = control;
    msg.msg_controllen = sizeof(control);
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    memcpy(CMSG_DATA(c), &fd, sizeof(int));
  }
  ssize_t n;
  while ((n = sendmsg(channel, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  return n == static_cast<ssize_t>(size);
}

ssize_t recv_packet(int channel, void* data, size_t size, int* fd) {
  if (fd) *fd = -1;
  iovec iov = {data, size};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  while ((n = recvmsg(channel, &msg, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  for (cmsghdr* c = CMSG_FIRSTHDR(&msg); n >= 0 && c; c = CMSG_NXTHDR(&msg, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    int got;
    memcpy(&got, CMSG_DATA(c), sizeof(int));
    if (fd && *fd < 0) {
      *fd = got;
    } else {
      ::close(got);
    }
  }
  // A packet cut short is no answer.
  if (n > 0 && (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    if (fd && *fd >= 0) ::close(*fd);
    if (fd) *fd = -1;
    return -1;
  }
  return n;
}

namespace {

struct Job {
  void (*work)(void* arg, void* result);
  void* arg;
  size_t size;
};

int serve_job(int channel, void* arg) {
  Job* job = static_cast<Job*>(arg);
  // The largest result any caller asks for; sized with room to spare.
  alignas(8) char result[512] = {};
  if (job->size > sizeof(result)) return 1;
  job->work(job->arg, result);
  return send_packet(channel, result, job->size) ? 0 : 1;
}

}  // namespace

bool run_as_owner(const char* dirPath, void (*work)(void* arg, void* result), void* arg,
                  void* result, size_t size) {
  Job job = {work, arg, size};
  OwnerChild child(dirPath, serve_job, &job);
  if (!child) return false;
  alignas(8) char got[512] = {};
  if (size > sizeof(got)) return false;
  ssize_t n = recv_packet(child.channel(), got, sizeof(got));
  bool ok = child.finish() && n == static_cast<ssize_t>(size);
  if (ok) memcpy(result, got, size);
  return ok;
}
