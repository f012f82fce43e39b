// harness.cpp - whole-process runs for the benchmarks: spawn, time, reap.
#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>

#include "common/exec_args.h"

// Runs benchmark commands as whole processes and measures them from outside. A command is spawned,
// reaped with wait4 and turned into a Sample; a case may add follow-up commands, or end early by
// being killed once a given line appears in a file. Timing repeats the cases round by round, while
// counting runs a case again under strace, so tracing never weighs on the timed samples. Both call
// the case's prepare hook before the clock starts; run_case does not, so whoever calls it directly
// must prepare first.
extern char** environ;

namespace bench {

namespace {

double ms(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
}

constexpr char kStrace[] = "/usr/bin/strace";

// System calls of one run of |c| and every process it starts, from the
// total line of strace's summary; -1 when that failed.
long count_syscalls(const Case& c, const std::string& scratch) {
  // The traced run in count_run has already used up the state that prepare set, so it is laid out
  // anew.
  if (c.prepare) c.prepare();
  // One summary per spawn of the case (strace -c writes its file anew).
  std::vector<Spawn> spawns{c.spawn};
  spawns.insert(spawns.end(), c.then.begin(), c.then.end());
  long total = 0;
  for (size_t i = 0; i < spawns.size(); ++i) {
    // Follow-ups are cleared from the copy because each gets its own pass of this loop; left in,
    // they would also run untraced.
    Case traced = c;
    traced.then.clear();
    traced.spawn = spawns[i];
    traced.spawn.argv.insert(traced.spawn.argv.begin(), {kStrace, "-f", "-c", "-o", scratch});
    if (i > 0) traced.until_file.clear();
    unlink(scratch.c_str());
    // Only a negative status counts as failure: a program that exits with 1 has wait status 256
    // and is still counted.
    if (run_case(traced, true).status < 0) return -1;
    FILE* f = fopen(scratch.c_str(), "re");
    if (!f) return -1;
    long calls = -1;
    char line[512];
    while (fgets(line, sizeof(line), f)) {
      // "100.00    0.001234          12       100         3 total"
      double pct = 0, secs = 0;
      long per = 0, n = 0;
      // Four numbers must parse; in the sample line the fourth, 100, is the call count, and the
      // errors column after it is left unread.
      if (strstr(line, " total") && sscanf(line, "%lf %lf %ld %ld", &pct, &secs, &per, &n) == 4) calls = n;
    }
    fclose(f);
    unlink(scratch.c_str());
    if (calls < 0) return -1;
    total += calls;
  }
  return total;
}

}  // namespace

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Returns the child's pid, or -1 when nothing was started; the caller must reap it. argv[0] is
// used as a path, without a PATH search, and the child sees s.env alone.
pid_t start(const Spawn& s) {
  if (s.argv.empty()) return -1;
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return -1;
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, s.out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
  // Actions run in the order added, so stdout is already the output file when stderr is made a
  // copy of it.
  posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
  std::vector<char*> argv = sim::exec_args(s.argv);
  std::vector<char*> envp = sim::exec_args(s.env);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

Sample run(const Spawn& s) {
  Sample out;
  // The clock starts before the spawn, so the cost of creating the process is part of the wall
  // time.
  double t0 = now_ms();
  pid_t pid = start(s);
  if (pid < 0) return out;
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0) {
    if (errno != EINTR) return out;
  }
  out.wall_ms = now_ms() - t0;
  out.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  out.maxrss_kb = ru.ru_maxrss;
  out.status = status;
  return out;
}

namespace {

// How long a run that is killed at a log line may take to print it.
constexpr int kUntilTimeoutMs = 60 * 1000;

// The first child of |pid| (its program, when |pid| is a wrapper).
pid_t first_child(pid_t pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%d/task/%d/children", static_cast<int>(pid), static_cast<int>(pid));
  FILE* f = fopen(path, "re");
  if (!f) return -1;
  long child = -1;
  if (fscanf(f, "%ld", &child) != 1) child = -1;
  fclose(f);
  return static_cast<pid_t>(child);
}

// Whether |file| holds |text| from |*offset| on; moves |*offset| past the
// lines read, so each check reads only what was appended since.
bool appended(const std::string& file, const std::string& text, long* offset) {
  FILE* f = fopen(file.c_str(), "re");
  if (!f) return false;
  bool found = false;
  if (fseek(f, *offset, SEEK_SET) == 0) {
    char line[8192];
    long at = *offset;
    // Stops behind the first match or before an unfinished line. From offset 100, a complete
    // 20-byte line and a 7-byte fragment move the offset to 120, and the fragment is read again
    // whole next time.
    while (!found && fgets(line, sizeof(line), f)) {
      size_t n = strlen(line);
      if (n == 0 || line[n - 1] != '\n') break;  // a line still being written
      found = strstr(line, text.c_str()) != nullptr;
      at += static_cast<long>(n);
    }
    *offset = at;
  }
  fclose(f);
  return found;
}

// Times a program up to a log line, then kills it. If the line never comes before the timeout, the
// status of the killed process is kept, which all_exited rejects.
Sample run_until(const Case& c, bool wrapped) {
  Sample out;
  // The file is watched from before the start: it must exist by then.
  int made = ::open(c.until_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (made < 0) return out;
  close(made);
  int in = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (in < 0) return out;
  struct stat st;
  // Starting at the present end of the file keeps a matching line from an earlier run from ending
  // this one.
  long offset = ::stat(c.until_file.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : 0;
  if (inotify_add_watch(in, c.until_file.c_str(), IN_MODIFY) < 0) {
    close(in);
    return out;
  }
  double t0 = now_ms();
  pid_t pid = start(c.spawn);
  bool seen = false;
  while (pid > 0 && !seen && now_ms() - t0 < kUntilTimeoutMs) {
    // The 100 ms limit lets the loop notice an ended process or the timeout even when nothing is
    // written.
    pollfd p{in, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buf[4096];
      // Events serve only as a wake-up. The queue is emptied so the next poll waits again; the
      // descriptor is non-blocking, so the last read fails instead of hanging.
      while (read(in, buf, sizeof(buf)) > 0) {
      }
    }
    seen = appended(c.until_file, c.until_text, &offset);
    // This waitpid reaps the child, so pid is set to -1 to keep the code below from killing or
    // waiting for it again.
    if (!seen && waitpid(pid, nullptr, WNOHANG) == pid) pid = -1;  // ended before the line
  }
  close(in);
  if (pid <= 0) return out;
  out.wall_ms = now_ms() - t0;
  // When wrapped, pid is strace itself. Killing its child instead lets strace finish its output
  // and exit by itself.
  pid_t victim = wrapped ? first_child(pid) : pid;
  if (victim > 0) kill(victim, SIGKILL);
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  out.cpu_ms = ms(ru.ru_utime) + ms(ru.ru_stime);
  out.maxrss_kb = ru.ru_maxrss;
  // Stopped at its line, as meant: counted as a clean end.
  out.status = seen ? 0 : status;
  return out;
}

}  // namespace

Sample run_case(const Case& c, bool wrapped) {
  if (!c.until_file.empty()) return run_until(c, wrapped);
  Sample out = run(c.spawn);
  for (const Spawn& next : c.then) {
    // A follow-up runs only after a clean exit, so the final status is that of the last command
    // run. Times add up, 40 ms and 10 ms giving 50, while peak memory is the larger one, as the
    // commands do not overlap.
    if (!WIFEXITED(out.status) || WEXITSTATUS(out.status) != 0) break;
    Sample more = run(next);
    out.wall_ms += more.wall_ms;
    out.cpu_ms += more.cpu_ms;
    out.maxrss_kb = std::max(out.maxrss_kb, more.maxrss_kb);
    out.status = more.status;
  }
  return out;
}

// Every round runs each case once, so slow spells of the machine fall on all of them alike. With 7
// rounds and 1 warmup, each case runs eight times and yields seven samples.
std::vector<std::vector<Sample>> interleave(const std::vector<Case>& cases, int rounds, int warmup) {
  std::vector<std::vector<Sample>> out(cases.size());
  for (int r = 0; r < warmup + rounds; ++r) {
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].prepare) cases[i].prepare();
      Sample s = run_case(cases[i]);
      if (r >= warmup) out[i].push_back(s);
    }
  }
  return out;
}

ProcessCount count_run(const Case& c, const std::string& scratch) {
  ProcessCount out;
  if (access(kStrace, X_OK) != 0) return out;
  if (c.prepare) c.prepare();
  Case traced = c;
  traced.spawn.argv.insert(traced.spawn.argv.begin(),
                           {kStrace, "-f", "-qq", "-e", "trace=process", "-e", "signal=none", "-A", "-o", scratch});
  // The 10 is the number of strace words inserted above, from its path to scratch, and must change
  // with that list.
  for (Spawn& next : traced.then) next.argv.insert(next.argv.begin(), traced.spawn.argv.begin(), traced.spawn.argv.begin() + 10);
  // With -A strace appends, which gathers the follow-ups in one file; an old file would add its
  // pids to the count.
  unlink(scratch.c_str());
  if (run_case(traced, true).status < 0) return out;
  FILE* f = fopen(scratch.c_str(), "re");
  if (!f) return out;
  std::vector<long> pids;
  out.lsof = out.shells = 0;
  char line[8192];
  while (fgets(line, sizeof(line), f)) {
    // Under -f with -o each line begins with a process id, so the distinct ids give the number of
    // processes.
    long pid = strtol(line, nullptr, 10);
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
    // The exec of a tool: execve("PATH", ...; its result may come on a
    // line of its own.
    const char* exec = strstr(line, "execve(\"");
    if (!exec) continue;
    std::string path(exec + 8, strcspn(exec + 8, "\""));
    // "/system/bin/sh" becomes "sh"; without a slash, rfind gives npos, which plus one is 0, and
    // the whole name stays.
    std::string base = path.substr(path.rfind('/') + 1);
    out.lsof += base == "lsof";
    out.shells += base == "sh" || base == "bash" || base == "dash";
  }
  fclose(f);
  unlink(scratch.c_str());
  out.processes = static_cast<int>(pids.size());
  out.syscalls = count_syscalls(c, scratch);
  return out;
}

std::string counts(const ProcessCount& c) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%d / %ld", c.processes, c.syscalls);
  return buf;
}

// Sorts its own copy. An even count averages the middle two, so 4, 1, 3, 2 gives 2.5; an empty
// list gives 0.
double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> wall_ms(const std::vector<Sample>& s) {
  std::vector<double> v;
  for (const Sample& x : s) v.push_back(x.wall_ms);
  return v;
}

std::vector<double> cpu_ms(const std::vector<Sample>& s) {
  std::vector<double> v;
  for (const Sample& x : s) v.push_back(x.cpu_ms);
  return v;
}

long max_rss_kb(const std::vector<Sample>& s) {
  long m = 0;
  for (const Sample& x : s) m = std::max(m, x.maxrss_kb);
  return m;
}

bool all_exited(const std::vector<Sample>& s, int code) {
  for (const Sample& x : s) {
    if (!WIFEXITED(x.status) || WEXITSTATUS(x.status) != code) return false;
  }
  // No samples means no success, so a case that never ran cannot pass.
  return !s.empty();
}

std::vector<std::string> env_with(const std::vector<std::pair<std::string, std::string>>& vars) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& kv : vars) {
      // The check for '=' makes the whole name match: replacing PATH leaves a variable such as
      // PATH_EXTRA alone.
      if (strncmp(*e, kv.first.c_str(), kv.first.size()) == 0 && (*e)[kv.first.size()] == '=')
        replaced = true;
    }
    if (!replaced) env.emplace_back(*e);
  }
  for (const auto& kv : vars) env.push_back(kv.first + "=" + kv.second);
  return env;
}

std::string bin_dir() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return ".";
  // readlink adds no terminating zero, so the length it returned bounds the string.
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace bench
