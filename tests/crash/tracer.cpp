// tracer.cpp - a job under ptrace, its calls counted across the whole
// process tree, one fault put in at call N.
#include "crash/tracer.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <memory>

#include "crash/syscalls.h"
#include "platform/unique.h"

namespace crash {

namespace {

constexpr int kOptions = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEFORK | PTRACE_O_TRACEVFORK |
                         PTRACE_O_TRACECLONE | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
constexpr int kSyscallStop = SIGTRAP | 0x80;
constexpr size_t kCopyChunk = 1 << 20;
constexpr size_t kDirectAlign = 4096;
constexpr size_t kPathMax = 4096;
constexpr int kAtFdCwd = -100;
constexpr double kGiveUpSeconds = 10;
// Every task of a job stops for a power cut within this.
constexpr double kFreezeSeconds = 20;

struct Task {
  bool counted = false;
  bool privlog_child = false;
  std::string program;
  long pending_errno = 0;  // set at the exit of the call failed at its entry
  bool frozen = false;
  // A vfork's parent waits, beyond the reach of a stop, until its child
  // has exec'd or ended; a child knows its waiting parent.
  pid_t vfork_child = 0, vfork_parent = 0;
  bool execd = false;
};

// Whether the task sleeps beyond the reach of signals and stops (a vfork's
// parent waiting for its child).
bool in_uninterruptible_sleep(pid_t tid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/stat", static_cast<int>(tid));
  platform::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  char buf[512] = {};
  ssize_t n = fd ? read(fd.get(), buf, sizeof(buf) - 1) : -1;
  const char* close = n > 0 ? strrchr(buf, ')') : nullptr;
  return close && close[1] == ' ' && close[2] == 'D';
}

void on_alarm(int) {}

std::string read_link(const std::string& path) {
  char buf[kPathMax];
  ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

std::string base_name(const std::string& p) {
  size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// The base name of argv[0]: a tool linked to one binary under many names
// is known by the name it was run as.
std::string program_of(pid_t tid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/cmdline", tid);
  platform::UniqueFd fd(open(path, O_RDONLY | O_CLOEXEC));
  char buf[kPathMax] = {};
  ssize_t n = fd ? read(fd.get(), buf, sizeof(buf) - 1) : -1;
  return n > 0 ? base_name(buf) : std::string();
}

// The task this new one was forked from, as /proc tells it.
pid_t parent_of(pid_t tid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/status", tid);
  std::unique_ptr<FILE, int (*)(FILE*)> f(fopen(path, "re"), fclose);
  if (!f) return 0;
  char line[256];
  pid_t ppid = 0;
  while (fgets(line, sizeof(line), f.get())) {
    if (sscanf(line, "PPid: %d", &ppid) == 1) break;
  }
  return ppid;
}

std::string read_string(pid_t tid, unsigned long addr) {
  char buf[kPathMax] = {};
  struct iovec local = {buf, sizeof(buf) - 1};
  struct iovec remote = {reinterpret_cast<void*>(addr), sizeof(buf) - 1};
  // A path may end near the end of its page: read what is there.
  ssize_t n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
  if (n <= 0) {
    remote.iov_len = kDirectAlign - (addr % kDirectAlign);
    local.iov_len = remote.iov_len;
    n = process_vm_readv(tid, &local, 1, &remote, 1, 0);
  }
  return n > 0 ? std::string(buf) : std::string();
}

std::string fd_target(pid_t tid, long fd) {
  if (fd == kAtFdCwd) return read_link("/proc/" + std::to_string(tid) + "/cwd");
  return read_link("/proc/" + std::to_string(tid) + "/fd/" + std::to_string(fd));
}

// The file, pipe or socket the call at its entry names.
std::string call_target(pid_t tid, long nr, const unsigned long args[6]) {
  int fa = fd_arg(nr);
  if (fa >= 0) return fd_target(tid, static_cast<long>(args[fa]));
  int pa = path_arg(nr);
  if (pa < 0) return std::string();
  std::string path = read_string(tid, args[pa]);
  if (path.empty() || path[0] == '/') return path;
  // An *at call resolves a relative path from its directory descriptor.
  long dir = pa == 1 ? static_cast<long>(static_cast<int>(args[0])) : kAtFdCwd;
  return fd_target(tid, dir) + "/" + path;
}

bool snapshot(const Disk& d) {
  platform::UniqueFd in(open(d.device.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC));
  platform::UniqueFd out(open(d.copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  uint64_t size = 0;
  if (!in || !out || ioctl(in.get(), BLKGETSIZE64, &size) != 0) return false;
  void* mem = nullptr;
  if (posix_memalign(&mem, kDirectAlign, kCopyChunk) != 0) return false;
  std::unique_ptr<char, void (*)(void*)> buf(static_cast<char*>(mem), free);
  static const char kZeros[kDirectAlign] = {};
  for (uint64_t at = 0; at < size;) {
    ssize_t n = pread(in.get(), buf.get(), kCopyChunk, static_cast<off_t>(at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // The copy stays sparse where the device reads as zeros.
    for (ssize_t off = 0; off < n; off += kDirectAlign) {
      size_t len = static_cast<size_t>(std::min<ssize_t>(kDirectAlign, n - off));
      if (memcmp(buf.get() + off, kZeros, len) == 0) continue;
      if (pwrite(out.get(), buf.get() + off, len, static_cast<off_t>(at) + off) != static_cast<ssize_t>(len))
        return false;
    }
    at += static_cast<uint64_t>(n);
  }
  return ftruncate(out.get(), static_cast<off_t>(size)) == 0 && fsync(out.get()) == 0;
}

class Tracer {
 public:
  Tracer(const Job& job, const Point& point) : job_(job), point_(point) {}

  Trace run() {
    pid_t root = start();
    if (root <= 0) return std::move(trace_);
    root_ = root;
    struct sigaction sa = {};
    sa.sa_handler = on_alarm;
    sigaction(SIGALRM, &sa, nullptr);
    deadline_ = now() + job_.timeout_seconds;
    while (!tasks_.empty()) {
      alarm(1);
      int status = 0;
      pid_t tid = waitpid(-1, &status, __WALL);
      alarm(0);
      // A busy job never lets waitpid time out: the clock is read each time.
      if (now() > deadline_ && !trace_.timed_out) {
        trace_.timed_out = true;
        trace_.left = describe_tasks();
        kill_all();
      }
      if (tid < 0) {
        if (errno == ECHILD) break;
        // A quiet second: a task gone without word (its end reaped before
        // the tracer saw it) is let go, or the job would seem to run on.
        let_go_of_gone();
        if (trace_.timed_out && now() > deadline_ + kGiveUpSeconds) break;
        continue;
      }
      handle(tid, status);
    }
    // A task whose parent died before it is this process's to reap once the
    // tracer has seen it end (a box's init waits until its pids are gone).
    while (waitpid(-1, nullptr, WNOHANG | __WALL) > 0) {
    }
    return std::move(trace_);
  }

 private:
  static double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }

  pid_t start() {
    int gate[2];
    if (pipe2(gate, O_CLOEXEC) != 0) return -1;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      close(gate[1]);
      int out = job_.output_fd >= 0 ? job_.output_fd : open("/dev/null", O_WRONLY);
      dup2(out, STDOUT_FILENO);
      dup2(out, STDERR_FILENO);
      int in = open("/dev/null", O_RDONLY);
      dup2(in, STDIN_FILENO);
      char c;
      // Held until the tracer has seized this process, so that whatever the
      // preparation forks is traced too.
      while (read(gate[0], &c, 1) < 0 && errno == EINTR) {
      }
      if (job_.before_exec && job_.before_exec(job_.before_exec_arg) != 0) _exit(126);
      std::vector<char*> av, ev;
      for (const std::string& a : job_.argv) av.push_back(const_cast<char*>(a.c_str()));
      av.push_back(nullptr);
      for (const std::string& e : job_.env) ev.push_back(const_cast<char*>(e.c_str()));
      ev.push_back(nullptr);
      execve(av[0], av.data(), ev.data());
      _exit(127);
    }
    close(gate[0]);
    if (ptrace(PTRACE_SEIZE, pid, 0, kOptions) != 0) {
      trace_.error = std::string("PTRACE_SEIZE: ") + strerror(errno);
      kill(pid, SIGKILL);
      close(gate[1]);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    tasks_[pid] = Task();
    tasks_[pid].program = "init";
    close(gate[1]);
    return pid;
  }

  void resume(pid_t tid, int sig = 0) {
    auto it = tasks_.find(tid);
    if (it != tasks_.end() && it->second.frozen) return;
    bool counted = it != tasks_.end() && it->second.counted;
    ptrace(counted ? PTRACE_SYSCALL : PTRACE_CONT, tid, 0, sig);
  }

  void kill_all() {
    for (auto& kv : tasks_) kill(kv.first, SIGKILL);
  }

  // Once the job is over, a task born after every task was killed is
  // killed at its first word too.
  void end_if_over(pid_t tid) {
    if (trace_.ended_at_sleep || trace_.timed_out) kill(tid, SIGKILL);
  }

  void let_go_of_gone() {
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      bool gone = kill(it->first, 0) != 0 && errno == ESRCH;
      if (gone) ended_.insert(it->first);
      it = gone ? tasks_.erase(it) : std::next(it);
    }
  }

  std::string describe_tasks() const {
    std::string out;
    for (const auto& kv : tasks_) {
      if (!out.empty()) out += ", ";
      out += std::to_string(kv.first) + " " + kv.second.program + (kv.second.privlog_child ? "'s child" : "");
    }
    return out;
  }

  Task& task_for(pid_t tid) {
    auto it = tasks_.find(tid);
    if (it != tasks_.end()) return it->second;
    // A new task whose first stop came before its parent's fork event.
    Task t;
    auto parent = tasks_.find(parent_of(tid));
    if (parent != tasks_.end()) inherit(parent->second, &t);
    end_if_over(tid);
    return tasks_[tid] = t;
  }

  static void inherit(const Task& parent, Task* child) {
    child->counted = parent.counted;
    child->program = parent.program;
    child->privlog_child = parent.privlog_child || parent.program == "privlog";
  }

  // The vfork child |child| has exec'd or ended: its parent runs again.
  void release_vfork_parent(const Task& child) {
    auto parent = tasks_.find(child.vfork_parent);
    if (child.vfork_parent > 0 && parent != tasks_.end()) parent->second.vfork_child = 0;
  }

  void handle(pid_t tid, int status) {
    if (WIFEXITED(status) || WIFSIGNALED(status)) {
      int end = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      if (trace_.fired && tid == trace_.hit.tid) trace_.hit.task_end = end;
      if (tid == root_) trace_.status = status;
      auto it = tasks_.find(tid);
      if (it != tasks_.end()) release_vfork_parent(it->second);
      tasks_.erase(tid);
      ended_.insert(tid);
      return;
    }
    if (!WIFSTOPPED(status)) return;
    Task& t = task_for(tid);
    int sig = WSTOPSIG(status);
    int event = status >> 16;
    if (freezing_) {
      t.frozen = true;
      return;
    }
    if (sig == kSyscallStop) {
      on_syscall(tid, t);
      return;
    }
    if (event == PTRACE_EVENT_FORK || event == PTRACE_EVENT_VFORK || event == PTRACE_EVENT_CLONE) {
      unsigned long child = 0;
      // A parent killed in its stop tells no pid: the child's own first
      // stop makes its entry then.
      if (ptrace(PTRACE_GETEVENTMSG, tid, 0, &child) == 0 && child > 0 &&
          ended_.count(static_cast<pid_t>(child)) == 0) {
        pid_t c = static_cast<pid_t>(child);
        if (tasks_.find(c) == tasks_.end()) {
          inherit(t, &tasks_[c]);
          end_if_over(c);
        }
        // Not when the child's exec came first: the parent runs already.
        if (event == PTRACE_EVENT_VFORK && !tasks_[c].execd) {
          tasks_[c].vfork_parent = tid;
          tasks_[tid].vfork_child = c;
        }
      }
      resume(tid);
      return;
    }
    if (event == PTRACE_EVENT_EXEC) {
      release_vfork_parent(t);
      t.vfork_parent = 0;
      t.execd = true;
      t.program = program_of(tid);
      t.privlog_child = false;
      if (!trace_.started && t.program == job_.count_from) {
        trace_.started = true;
        t.counted = true;
      }
      resume(tid);
      return;
    }
    if (event == PTRACE_EVENT_STOP) {
      resume(tid);
      return;
    }
    // A signal on its way to the task: delivered as it came.
    resume(tid, sig);
  }

  void on_syscall(pid_t tid, Task& t) {
    struct __ptrace_syscall_info info = {};
    if (ptrace(PTRACE_GET_SYSCALL_INFO, tid, sizeof(info), &info) <= 0) {
      resume(tid);
      return;
    }
    if (info.op == PTRACE_SYSCALL_INFO_EXIT) {
      if (t.pending_errno) {
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, tid, 0, &regs);
        regs.rax = static_cast<unsigned long long>(-t.pending_errno);
        ptrace(PTRACE_SETREGS, tid, 0, &regs);
        t.pending_errno = 0;
      }
      resume(tid);
      return;
    }
    if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !t.counted) {
      resume(tid);
      return;
    }
    long nr = static_cast<long>(info.entry.nr);
    if (job_.ends_at_first_sleep && (nr == SYS_nanosleep || nr == SYS_clock_nanosleep) &&
        t.program == job_.count_from && !t.privlog_child && !trace_.ended_at_sleep) {
      trace_.ended_at_sleep = true;
      kill_all();
      return;
    }
    unsigned long args[6];
    for (int i = 0; i < 6; ++i) args[i] = static_cast<unsigned long>(info.entry.args[i]);
    bool counts[4] = {true, false, false, false};
    std::string target;
    bool eio = may_fail_eio(nr);
    bool cut = may_cut_before(nr);
    if (eio || cut) {
      target = call_target(tid, nr, args);
      bool in_scope = target_in_scope(target, job_.device_root);
      // For open calls the flags follow the path.
      unsigned long flags = nr == SYS_openat ? args[2] : args[1];
      counts[1] = eio && in_scope;
      counts[2] = counts[1] && may_fail_enospc(nr, flags);
      counts[3] = cut && (in_scope || nr == SYS_exit_group || nr == SYS_sync);
    }
    for (int i = 0; i < 4; ++i) trace_.calls[i] += counts[i];
    Fault f = point_.fault;
    int which = static_cast<int>(count_of(f));
    if (f == Fault::kNone || trace_.fired || !counts[which] || trace_.calls[which] != point_.n) {
      resume(tid);
      return;
    }
    trace_.fired = true;
    Hit& h = trace_.hit;
    h.tid = tid;
    h.program = t.program;
    h.privlog_child = t.privlog_child;
    h.nr = nr;
    h.call = syscall_name(nr);
    h.target = target.empty() ? call_target(tid, nr, args) : target;
    switch (f) {
      case Fault::kKill:
        kill(tid, SIGKILL);
        return;
      case Fault::kEio:
      case Fault::kEnospc: {
        struct user_regs_struct regs;
        ptrace(PTRACE_GETREGS, tid, 0, &regs);
        regs.orig_rax = static_cast<unsigned long long>(-1);
        ptrace(PTRACE_SETREGS, tid, 0, &regs);
        t.pending_errno = f == Fault::kEio ? EIO : ENOSPC;
        resume(tid);
        return;
      }
      case Fault::kPowerCut:
        power_cut(tid);
        return;
      case Fault::kNone:
        return;
    }
  }

  // Every task stops where it is; the disks are read as they stand; then
  // every task dies without running another instruction.
  void power_cut(pid_t current) {
    tasks_[current].frozen = true;
    freezing_ = true;
    for (auto& kv : tasks_) {
      if (!kv.second.frozen) ptrace(PTRACE_INTERRUPT, kv.first, 0, 0);
    }
    const double until = now() + kFreezeSeconds;
    for (;;) {
      bool all = true;
      // A vfork's parent cannot stop, nor run, while its child is held.
      for (auto& kv : tasks_) {
        all = all && (kv.second.frozen ||
                      (kv.second.vfork_child != 0 && in_uninterruptible_sleep(kv.first)));
      }
      if (all) break;
      if (now() > until) {
        // No cut can be taken while a task may still write: the point
        // says so rather than pass on disks read too soon.
        std::string unfrozen;
        for (auto& kv : tasks_) {
          if (!kv.second.frozen) unfrozen += " " + std::to_string(kv.first) + " " + kv.second.program;
        }
        trace_.error = "the tasks did not all stop for the cut:" + unfrozen;
        kill_all();
        return;
      }
      int status = 0;
      alarm(1);
      pid_t tid = waitpid(-1, &status, __WALL);
      alarm(0);
      if (tid < 0) {
        if (errno == ECHILD) break;
        let_go_of_gone();
        continue;
      }
      bool known = tasks_.count(tid) != 0;
      handle(tid, status);
      // A task born in the freeze stops at its start; interrupt none twice.
      if (!known && tasks_.count(tid)) tasks_[tid].frozen = true;
    }
    trace_.snapshot_ok = true;
    for (const Disk& d : point_.disks) trace_.snapshot_ok = snapshot(d) && trace_.snapshot_ok;
    kill_all();
  }

  const Job& job_;
  const Point& point_;
  Trace trace_;
  std::map<pid_t, Task> tasks_;
  std::set<pid_t> ended_;  // seen to end: a late fork event makes none anew
  pid_t root_ = -1;
  bool freezing_ = false;
  double deadline_ = 0;
};

}  // namespace

Count count_of(Fault f) {
  switch (f) {
    case Fault::kEio:
      return Count::kEio;
    case Fault::kEnospc:
      return Count::kEnospc;
    case Fault::kPowerCut:
      return Count::kCut;
    default:
      return Count::kAll;
  }
}

const char* fault_name(Fault f) {
  switch (f) {
    case Fault::kKill:
      return "kill";
    case Fault::kEio:
      return "EIO";
    case Fault::kEnospc:
      return "ENOSPC";
    case Fault::kPowerCut:
      return "power cut";
    default:
      return "none";
  }
}

Trace run_traced(const Job& job, const Point& point) { return Tracer(job, point).run(); }

std::string describe(const Hit& h) {
  std::string who = h.privlog_child ? "privlog's child" : h.program;
  std::string s = who + " (" + std::to_string(h.tid) + ") " + h.call;
  if (!h.target.empty()) s += " " + h.target;
  return s;
}

}  // namespace crash
