// monitor_bench.cpp - one poll of the size monitor: the processes it
// starts and the files it opens (counted under strace), its CPU time
// beside a C floor that does a poll's work (from /proc), and its resident
// memory over many polls.
//
// privlog runs at boot as "privlog private" on a simulated device whose
// current capture files are held open by stand-in services; nothing grows,
// so no poll rotates or reclaims.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/line_counter.h"
#include "device.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr char kKernelFile[] = "/logger/kernlog_20240101-000000.000";
constexpr char kMainFile[] = "/logger/mainlog_20240101-000000.000";
constexpr char kPollLine[] = "startMonitor size=";
constexpr char kStrace[] = "/usr/bin/strace";
constexpr int kEarlyPolls = 10;
// Growth a page or two of stack or heap explains; a leak of a few bytes a
// poll over 10,000 polls does not hide in it.
constexpr long kRssSlackKiB = 64;


// Waits until |counter| reaches |polls| or |pid| ends or |timeout_ms| runs out.
size_t wait_polls(sim::LineCounter& counter, size_t polls, pid_t pid, double timeout_ms) {
  double end = now_ms() + timeout_ms;
  size_t n = 0;
  while ((n = counter.count()) < polls && now_ms() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) break;
    usleep(500);
  }
  return n;
}

struct ProcSample {
  long ticks = -1;  // user + system, own and of reaped children
  long rss_kb = -1;
};

ProcSample proc_sample(pid_t pid) {
  ProcSample s;
  std::string dir = "/proc/" + std::to_string(pid);
  if (FILE* f = fopen((dir + "/stat").c_str(), "re")) {
    char buf[1024] = {};
    size_t n = fread(buf, 1, sizeof(buf) - 1, f);
    buf[n] = '\0';
    fclose(f);
    // Fields after the command name, which may hold blanks.
    const char* p = strrchr(buf, ')');
    long v[20] = {};
    if (p && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %ld %ld %ld %ld", &v[0], &v[1],
                    &v[2], &v[3]) == 4)
      s.ticks = v[0] + v[1] + v[2] + v[3];
  }
  if (FILE* f = fopen((dir + "/status").c_str(), "re")) {
    char line[256];
    while (fgets(line, sizeof(line), f)) {
      if (strncmp(line, "VmRSS:", 6) == 0) s.rss_kb = strtol(line + 6, nullptr, 10);
    }
    fclose(f);
  }
  return s;
}

void end_process(pid_t pid) {
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Waits up to |timeout_ms| for |pid| to end by itself, then ends it.
void reap(pid_t pid, double timeout_ms) {
  double end = now_ms() + timeout_ms;
  while (now_ms() < end) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(1000);
  }
  end_process(pid);
}

// The first child of |pid|, or -1.
pid_t child_of(pid_t pid) {
  long child = -1;
  std::string path = fmt("/proc/%d/task/%d/children", static_cast<int>(pid), static_cast<int>(pid));
  if (FILE* f = fopen(path.c_str(), "re")) {
    if (fscanf(f, "%ld", &child) != 1) child = -1;
    fclose(f);
  }
  return static_cast<pid_t>(child);
}

// Per-poll counts read from an strace -f trace.
struct PollCounts {
  std::vector<int> spawned;   // processes privlog itself started
  std::vector<int> processes; // every new process, its children's too
  std::vector<int> opens;     // privlog's opens and stats of files on the partition
  std::vector<int> other;     // its other ones (the sandbox's log file)
};

bool starts_call(const std::string& rest, const char* name) {
  return rest.compare(0, strlen(name), name) == 0 && rest[strlen(name)] == '(';
}

// A call that reaches a file by its path: the poll measures the current
// files with stat, and would open them to read their size otherwise.
bool file_call(const std::string& rest) {
  for (const char* name : {"openat", "open", "creat", "stat", "lstat", "newfstatat", "statx"})
    if (starts_call(rest, name)) return true;
  return false;
}

// Splits the trace at privlog's opens or stats of the current kernel file,
// which begin every poll; the part before the first and the last,
// unfinished, part are left out.  The start's finders look at the same
// name without following it (lstat), which begins no poll.
PollCounts parse_trace(const std::string& path) {
  PollCounts out;
  FILE* f = fopen(path.c_str(), "re");
  if (!f) return out;
  char line[8192];
  long privlog = -1;
  std::set<long> seen;
  bool in_poll = false;
  int spawned = 0, processes = 0, opens = 0, other = 0;
  while (fgets(line, sizeof(line), f)) {
    char* rest = nullptr;
    long pid = strtol(line, &rest, 10);
    if (rest == line) continue;
    while (*rest == ' ') ++rest;
    std::string call = rest;
    if (privlog < 0) privlog = pid;
    bool is_new = seen.insert(pid).second;
    bool open = pid == privlog && file_call(call);
    bool looks = starts_call(call, "lstat") || call.find("AT_SYMLINK_NOFOLLOW") != std::string::npos;
    if (open && !looks && call.find("/logger/kernlog_") != std::string::npos) {
      if (in_poll) {
        out.spawned.push_back(spawned);
        out.processes.push_back(processes);
        out.opens.push_back(opens);
        out.other.push_back(other);
      }
      in_poll = true;
      spawned = processes = opens = other = 0;
    }
    if (!in_poll) continue;
    if (is_new) ++processes;
    if (pid == privlog && (starts_call(call, "clone") || starts_call(call, "clone3") ||
                           starts_call(call, "fork") || starts_call(call, "vfork")))
      ++spawned;
    if (open) ++(call.find("/logger/") != std::string::npos ? opens : other);
  }
  fclose(f);
  return out;
}

// "3" when every poll counted the same, else "2-4".
std::string spread(std::vector<int> v) {
  if (v.empty()) return "?";
  std::sort(v.begin(), v.end());
  return v.front() == v.back() ? std::to_string(v.front()) : fmt("%d-%d", v.front(), v.back());
}

bool all_equal(const std::vector<int>& v, int n) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [n](int x) { return x == n; });
}

// CPU time of |pid| over polls |from| to |to| of |counter|, per poll, in
// milliseconds; -1 when the monitor stopped polling first.
double cpu_per_poll(sim::LineCounter& counter, pid_t pid, size_t from, size_t to) {
  if (wait_polls(counter, from, pid, 30000) < from) return -1;
  ProcSample a = proc_sample(pid);
  size_t base = counter.count();
  size_t got = wait_polls(counter, to, pid, 600000);
  ProcSample b = proc_sample(pid);
  size_t polls = counter.count() - base;
  if (got < to || a.ticks < 0 || b.ticks < 0 || polls == 0) return -1;
  double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return static_cast<double>(b.ticks - a.ticks) * tick_ms / static_cast<double>(polls);
}

// privlog's size monitor, polling as fast as its pauses allow; |*base|
// takes the count of poll lines logged before it started.
pid_t start_fast_monitor(const Device& dev, sim::LineCounter& counter, size_t* base) {
  *base = counter.count();
  Spawn s;
  s.argv = {bin_dir() + "/privlog", "private"};
  s.env = dev.privlog_env("0.000001");
  return start(s);
}

}  // namespace

std::vector<Row> monitor_rows(const Options& o) {
  const std::string what = "monitor poll";
  Device dev({"--logger-mb", "64", "--rate-kbps", "0"});
  if (!dev.ok() || !dev.write_file(kKernelFile, std::string(4096, 'k')) ||
      !dev.write_file(kMainFile, std::string(4096, 'm')))
    return {{what, "not run: no device", "", "", "", ""}};
  // Stand-ins for the capture services, holding the current files.
  Holder kernel(dev.host(kKernelFile)), main_holder(dev.host(kMainFile));
  const std::string privlog = bin_dir() + "/privlog";
  std::vector<Row> rows;

  // Counting: a few polls under strace, paused long enough to be counted.
  if (access(kStrace, X_OK) == 0) {
    std::string trace = dev.host("/dev/monitor.trace");
    Spawn s;
    s.argv = {kStrace, "-f", "-qq", "-e", "signal=none", "-e", "trace=openat,open,creat,stat,lstat,newfstatat,statx,execve,clone,clone3,fork,vfork",
              "-o", trace, privlog, "private"};
    s.env = dev.privlog_env("0.002");
    size_t want = o.quick ? 4 : 12;
    sim::LineCounter counter(dev.host(kDeviceLog), kPollLine);
    pid_t pid = start(s);
    if (pid > 0) {
      wait_polls(counter, want, pid, 30000);
      // Ending the traced privlog ends strace, which then writes out its trace.
      pid_t traced = child_of(pid);
      if (traced > 0) kill(traced, SIGKILL);
      reap(pid, 10000);
    }
    PollCounts c = parse_trace(trace);
    bool one = all_equal(c.spawned, 1) && all_equal(c.processes, 1);
    rows.push_back({"monitor poll: processes started", fmt("%s (%s in all)", spread(c.spawned).c_str(),
                                                           spread(c.processes).c_str()),
                    "df: 1", c.processes.empty() ? "n/a" : ratio(c.processes.front(), 1), "",
                    target(o, "exactly 1 (df)", one)});
    rows.push_back({"monitor poll: files opened or stat'ed", fmt("%s (+%s other files)", spread(c.opens).c_str(),
                                                      spread(c.other).c_str()),
                    "the 2 current files", c.opens.empty() ? "n/a" : ratio(c.opens.front(), 2), "",
                    target(o, "exactly 2", all_equal(c.opens, 2))});
    fprintf(stderr, "bench: monitor counted over %zu polls\n", c.opens.size());
  } else {
    rows.push_back({"monitor poll: processes and opens", "not counted: strace missing", "", "", "", ""});
  }

  // CPU per poll, three times beside the floor's: privlog polling as fast
  // as its pauses allow (own time and its reaped tools', from /proc),
  // against the floor doing the same polls' work in a loop.
  const size_t polls = o.quick ? 50 : 1000;
  std::vector<double> ratios;
  double ours_ms = 0, floor_ms = 0;
  bool polled = true;
  for (int run_no = 0; run_no < o.runs && polled; ++run_no) {
    sim::LineCounter counter(dev.host(kDeviceLog), kPollLine);
    size_t base = 0;
    pid_t pid = start_fast_monitor(dev, counter, &base);
    double ours = pid < 0 ? -1 : cpu_per_poll(counter, pid, base + kEarlyPolls, base + kEarlyPolls + polls);
    if (pid > 0) end_process(pid);
    Spawn floor;
    floor.argv = {bin_dir() + "/privlog-poll-floor", std::to_string(polls), dev.host(kKernelFile),
                  dev.host(kMainFile)};
    floor.env = dev.privlog_env();
    Sample f = run(floor);
    double theirs = f.cpu_ms / static_cast<double>(polls);
    polled = ours > 0 && all_exited({f}, 0) && theirs > 0;
    if (!polled) break;
    ratios.push_back(ours / theirs);
    ours_ms += ours / o.runs;
    floor_ms += theirs / o.runs;
  }
  if (!polled) {
    rows.push_back({"monitor poll: CPU time", "FAILED: the monitor or its floor stopped polling", "", "", "", ""});
    return rows;
  }
  rows.push_back({"monitor poll: CPU, own + its tools'", fmt("%.2f ms/poll", ours_ms),
                  fmt("C: %.2f ms", floor_ms), ratio_spread(ratios), "1 / 1",
                  target(o, "≤ 1.05x", median_of(ratios) <= 1.05)});

  // Memory over many polls, from /proc.
  const size_t late = o.quick ? 200 : 10000;
  sim::LineCounter counter(dev.host(kDeviceLog), kPollLine);
  size_t base = 0;
  pid_t pid = start_fast_monitor(dev, counter, &base);
  if (pid < 0) {
    rows.push_back({"monitor: memory", "not run: privlog did not start", "", "", "", ""});
    return rows;
  }
  size_t n_early = wait_polls(counter, base + kEarlyPolls, pid, 30000) - base;
  ProcSample early = proc_sample(pid);
  size_t n_late = wait_polls(counter, base + late, pid, 600000) - base;
  ProcSample at_end = proc_sample(pid);
  end_process(pid);
  if (early.rss_kb < 0 || at_end.rss_kb < 0 || n_late <= n_early) {
    rows.push_back({"monitor: memory", "FAILED: the monitor stopped polling", "", "", "", ""});
    return rows;
  }
  rows.push_back({fmt("monitor: memory after %zu polls", n_late), fmt("%ld KiB", at_end.rss_kb),
                  fmt("after %zu: %ld KiB", n_early, early.rss_kb),
                  ratio(static_cast<double>(at_end.rss_kb), static_cast<double>(early.rss_kb)), "",
                  target(o, fmt("≤ +%ld KiB", kRssSlackKiB), at_end.rss_kb <= early.rss_kb + kRssSlackKiB)});
  return rows;
}

}  // namespace bench
