// app_owner.cpp - work in an app's private directory, done by a child that
// has become the directory's owner and holds no capability.
#include "files/app_owner.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "platform/bounded.h"
#include "platform/direct_calls.h"
#include "platform/platform.h"
#include "platform/spawn.h"
#include "platform/wait_status.h"

#ifndef SYS_close_range
#define SYS_close_range 436  // the same number on every architecture
#endif

namespace {

// The child's exit status when it could not become the owner.
constexpr int kNotBecome = 126;
constexpr int kCapWords = 2;  // _LINUX_CAPABILITY_U32S_3
// How long a wait on a child goes before privlog looks whether the app
// has stopped it (scaled, as every pause): a stopped child is killed then.
constexpr unsigned kStoppedSeconds = 5;
// The longest a working child may take for one answer: a batch's flush of
// its copies to the disk.  The disk's pace, not privlog's: not scaled.
constexpr long kWorkLimitMs = 60 * 1000;
constexpr long kShortestSliceMs = 1;
// The lowest number a child may close: 0 to 2 stay, so that nothing it
// opens later takes a standard stream's number.
constexpr unsigned kFirstClosed = 3;

// Why a child serves no further, as the log lines of its callers name it.
constexpr char kNotStarted[] = "the app's child did not start";
constexpr char kEnded[] = "the app's child ended without an answer";
constexpr char kStopped[] = "the app's child was stopped (killed)";
constexpr char kSilent[] = "the app's child gave no answer in time (killed)";
constexpr char kChannelFailed[] = "the channel to the app's child failed";

// |ts| is the caller's: its frame holds guarded locals anyway.
long now_ms(timespec& ts) {
  platform::direct_clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Closes [from, to]; kernels before 5.9 have no close_range, and then
// every number up to the descriptor limit is closed in turn.
void close_numbers(unsigned from, unsigned to) {
  if (from > to) return;
  if (syscall(SYS_close_range, from, to, 0u) == 0) return;
  uint64_t soft = 0;
  unsigned last = to;
  if (platform::direct_open_limit(&soft) && soft != RLIM64_INFINITY && soft > 0)
    last = static_cast<unsigned>(std::min<uint64_t>(soft - 1, to));
  for (unsigned fd = from; fd <= last; ++fd) ::close(static_cast<int>(fd));
}

// A child keeps only its channel and the log: whatever else the parent
// held (the other app's channel, a listing's pipe, a source) is out of
// reach of a fault in it.
void close_inherited(int channel, int log) {
  int keep[2] = {std::min(channel, log), std::max(channel, log)};
  unsigned from = kFirstClosed;
  for (int k : keep) {
    if (k < static_cast<int>(kFirstClosed)) continue;
    close_numbers(from, static_cast<unsigned>(k) - 1);
    from = static_cast<unsigned>(k) + 1;
  }
  close_numbers(from, ~0u);
}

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
// and saved, so nothing can be taken back), then every capability, and any
// gain through a program it starts.  The ambient set needs no call of its
// own: the kernel keeps it within permitted and inheritable, which capset
// empties and the read-back shows empty.  The bounding set is left as it
// is: it only caps what a program's file capabilities may add at exec, and
// with no new privileges nothing is added to an empty permitted set;
// capset cannot raise one either.
bool become(const AppOwner& owner) {
  gid_t gid = owner.gid;
  if (platform::direct_setgroups(1, &gid) != 0 || platform::direct_setresgid(gid, gid, gid) != 0)
    return false;
  if (platform::direct_setresuid(owner.uid, owner.uid, owner.uid) != 0) return false;
  if (!set_no_capabilities()) return false;
  if (platform::direct_prctl(PR_SET_NO_NEW_PRIVS, 1) != 0) return false;
  uid_t r, e, s;
  gid_t rg, eg, sg;
  return platform::direct_getresuid(&r, &e, &s) == 0 && r == owner.uid && e == owner.uid &&
         s == owner.uid && platform::direct_getresgid(&rg, &eg, &sg) == 0 && rg == gid && eg == gid &&
         sg == gid;
}

}  // namespace

void clear_ambient_capabilities() {
  // Kernels before 4.3 have no ambient set, and so nothing to clear.
  platform::direct_prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL);
}

bool path_without_slash(const char* dirPath, char (&path)[platform::kPathSize]) {
  if (!platform::bformat(path, "%s", dirPath)) return false;
  size_t n = strlen(path);
  while (n > 1 && path[n - 1] == '/') path[--n] = '\0';
  return true;
}

bool app_owner(const char* dirPath, AppOwner* owner) {
  // Without its trailing "/": with it, lstat would follow a link planted
  // at the directory's name.
  char path[platform::kPathSize];
  if (!path_without_slash(dirPath, path)) return false;
  struct stat st;
  // A missing directory is a normal case for its callers, not logged;
  // any other failure is the file system's, and said.
  if (platform::lstat(path, &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      platform::logE("app directory %s refused: %s\n", dirPath, strerror(errno));
    return false;
  }
  // Opened without following a link (O_PATH: the directory is closed to
  // privlog), and only that directory is trusted.
  platform::UniqueFd dir;
  struct stat opened;
  if (S_ISDIR(st.st_mode)) dir = platform::open(path, O_PATH | O_DIRECTORY | O_NOFOLLOW);
  if (!dir || platform::fstat(dir.get(), &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino) {
    platform::logE("app directory %s refused: not a directory\n", dirPath);
    return false;
  }
  if (opened.st_uid < kFirstAppUid || opened.st_gid < kFirstAppUid) {
    platform::logE("app directory %s refused: owner %u:%u is no app's user\n", dirPath,
                   static_cast<unsigned>(opened.st_uid), static_cast<unsigned>(opened.st_gid));
    return false;
  }
  owner->uid = opened.st_uid;
  owner->gid = opened.st_gid;
  return true;
}

OwnerChild::OwnerChild(const char* dirPath, Serve serve, void* arg) {
  platform::bformat(dirPath_, "%s", dirPath);
  failure_ = kNotStarted;
  AppOwner owner;
  if (!app_owner(dirPath, &owner)) return;
  // The child takes the lower end: made after the log (a run logs from its
  // start), with nothing else open, it is the log's neighbour, and one
  // close reaches everything else the child inherited.
  int fds[2];
  if (platform::direct_socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return;
  const int mine = fds[1], its = fds[0];
  pid_t pid = fork();
  if (pid == 0) {
    // The log must stay reachable once the child can no longer open it.
    close_inherited(its, platform::hold_log_open());
    if (!become(owner)) {
      platform::logE("app directory %s refused: cannot become %u:%u\n", dirPath,
                     static_cast<unsigned>(owner.uid), static_cast<unsigned>(owner.gid));
      platform::direct_exit(kNotBecome);
    }
    // _exit: nothing of the parent's (its buffered output) is done twice.
    platform::direct_exit(serve(its, arg));
  }
  ::close(its);
  if (pid < 0) {
    ::close(mine);
    return;
  }
  pid_ = pid;
  channel_ = mine;
  failure_ = nullptr;
}

void OwnerChild::kill_child(const char* why) {
  platform::direct_kill(pid_, SIGKILL);
  failure_ = why;
  platform::logE("app directory %s: child %d killed: %s\n", dirPath_, static_cast<int>(pid_),
                 why == kStopped ? "stopped" : "no answer in time");
}

bool OwnerChild::reap(bool block) {
  if (reaped_) return true;
  platform::Reaped r = platform::reap_child(pid_, block ? 0 : WNOHANG | WUNTRACED);
  if (r.pid == pid_ && WIFSTOPPED(r.status)) {
    kill_child(kStopped);
    return false;
  }
  if (r.pid != pid_) return false;
  reaped_ = true;
  status_ = r.status;
  return true;
}

bool OwnerChild::still_working() {
  if (reap(false)) {
    if (!failure_) failure_ = kEnded;
    return false;
  }
  return failure_ == nullptr;
}

bool OwnerChild::wait_for(short events) {
  if (!*this) return false;
  long slice = std::max(kShortestSliceMs, std::min<long>(platform::wait_ms(kStoppedSeconds), INT_MAX));
  timespec ts;
  // The clock is read only once a poll has come back empty: an answer that
  // is there at once (every copy of an export) costs no reading of it.
  long start = -1;
  for (;;) {
    pollfd p = {channel_, events, 0};
    int r = poll(&p, 1, static_cast<int>(slice));
    // Ready, or the other end is gone: the call that follows tells which.
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) {
      failure_ = kChannelFailed;
      return false;
    }
    if (r == 0 && !still_working()) {
      // A child that answered and ended between the poll and its reaping
      // has its answer read before its end counts.
      pollfd last = {channel_, events, 0};
      if (failure_ == kEnded && poll(&last, 1, 0) > 0) {
        failure_ = nullptr;
        return true;
      }
      return false;
    }
    long now = now_ms(ts);
    if (start < 0) start = now - (r == 0 ? slice : 0);
    if (now - start >= kWorkLimitMs) {
      kill_child(kSilent);
      return false;
    }
  }
}

namespace {

// One sendmsg of a packet with at most one descriptor: its result.
ssize_t send_message(int channel, const void* data, size_t size, int fd, int flags) {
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
  while ((n = platform::direct_sendmsg(channel, &msg, MSG_NOSIGNAL | flags)) < 0 && errno == EINTR) {
  }
  return n;
}

}  // namespace

bool OwnerChild::send(const void* data, size_t size, int fd) {
  for (;;) {
    if (!wait_for(POLLOUT)) return false;
    ssize_t n = send_message(channel_, data, size, fd, MSG_DONTWAIT);
    if (n == static_cast<ssize_t>(size)) return true;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    failure_ = n < 0 && errno == EPIPE ? kEnded : kChannelFailed;
    return false;
  }
}

ssize_t OwnerChild::receive(void* data, size_t size, int* fd) {
  if (fd) *fd = -1;
  for (;;) {
    if (!wait_for(POLLIN)) return -1;
    ssize_t n = recv_packet(channel_, data, size, fd, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) failure_ = n == 0 ? kEnded : kChannelFailed;
    return n;
  }
}

bool OwnerChild::finish() {
  if (pid_ > 0 && channel_ >= 0 && failure_ == nullptr) {
    // The child's next read ends its service; its end of the channel
    // closes as it exits.
    platform::direct_shutdown(channel_, SHUT_WR);
    char rest[64];
    while (wait_for(POLLIN)) {
      // A packet longer than |rest| is drained all the same.
      ssize_t n = recv_packet(channel_, rest, sizeof(rest), nullptr, MSG_DONTWAIT);
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EMSGSIZE))) continue;
      if (n < 0) failure_ = kChannelFailed;
      break;
    }
  }
  if (channel_ >= 0) ::close(channel_);
  channel_ = -1;
  if (pid_ <= 0) return false;
  // A child that failed its part is not waited for: whatever it would do
  // next serves nothing.  Exiting, or killed, it is reaped at once.  One
  // whose end of the channel is closed is exiting already: its own end
  // tells why, and is waited for.
  const bool killed_here = failure_ && failure_ != kEnded && !reaped_;
  if (killed_here) platform::direct_kill(pid_, SIGKILL);
  reap(true);
  // A child killed by another, or that gave up on its own, cannot say what
  // it left undone: said here (one that could not become the owner has
  // said so itself).
  const bool gave_up = WIFEXITED(status_) && WEXITSTATUS(status_) != 0 && WEXITSTATUS(status_) != kNotBecome;
  if (!killed_here && reaped_ && (WIFSIGNALED(status_) || gave_up)) {
    char how[platform::kWaitTextSize];
    platform::wait_status_text(status_, how);
    platform::logE("app directory %s: child %d ended: %s\n", dirPath_, static_cast<int>(pid_), how);
  }
  pid_ = -1;
  return reaped_ && WIFEXITED(status_) && WEXITSTATUS(status_) == 0;
}

bool send_packet(int channel, const void* data, size_t size, int fd) {
  return send_message(channel, data, size, fd, 0) == static_cast<ssize_t>(size);
}

ssize_t recv_packet(int channel, void* data, size_t size, int* fd, int flags) {
  if (fd) *fd = -1;
  iovec iov = {data, size};
  msghdr msg = {};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msg.msg_control = control;
  msg.msg_controllen = sizeof(control);
  ssize_t n;
  while ((n = platform::direct_recvmsg(channel, &msg, MSG_CMSG_CLOEXEC | flags)) < 0 && errno == EINTR) {
  }
  // The control buffer holds one header at most (no CMSG_NXTHDR walk,
  // which would cost an import), but that one may carry more than one
  // descriptor: all but the first taken are closed.
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  if (n >= 0 && c && c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS &&
      c->cmsg_len >= CMSG_LEN(0)) {
    size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (size_t i = 0; i < count; ++i) {
      int got;
      memcpy(&got, CMSG_DATA(c) + i * sizeof(int), sizeof(int));
      if (fd && *fd < 0) {
        *fd = got;
      } else {
        ::close(got);
      }
    }
  }
  // A packet cut short is no answer.
  if (n > 0 && (msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC))) {
    if (fd && *fd >= 0) ::close(*fd);
    if (fd) *fd = -1;
    errno = EMSGSIZE;
    return -1;
  }
  return n;
}

namespace {

struct Job {
  void (*work)(void* arg, void* result);
  void* arg;
  size_t size;
  // The largest result any caller asks for; sized with room to spare.  The
  // child works in its own copy of it, the parent receives into it: the
  // child's frame holds no array (nor a stack guard).
  alignas(8) char result[512];
};

int serve_job(int channel, void* arg) {
  Job* job = static_cast<Job*>(arg);
  if (job->size > sizeof(job->result)) return 1;
  job->work(job->arg, job->result);
  return send_packet(channel, job->result, job->size) ? 0 : 1;
}

}  // namespace

bool run_as_owner(const char* dirPath, void (*work)(void* arg, void* result), void* arg,
                  void* result, size_t size) {
  Job job = {work, arg, size, {}};
  OwnerChild child(dirPath, serve_job, &job);
  if (!child) return false;
  if (size > sizeof(job.result)) return false;
  ssize_t n = child.receive(job.result, sizeof(job.result));
  bool ok = child.finish() && n == static_cast<ssize_t>(size);
  if (ok) memcpy(result, job.result, size);
  return ok;
}
