// harness.cpp - whole-process runs for the benchmarks: spawn, time, reap.
#include "harness.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <stdio.h>
#include <stdlib.h>

#include "common/exec_args.h"

extern char** environ;

namespace bench {

namespace {

double ms(const timeval& tv) {
  return static_cast<double>(tv.tv_sec) * 1e3 + static_cast<double>(tv.tv_usec) / 1e3;
}

}  // namespace

double now_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

pid_t start(const Spawn& s) {
  if (s.argv.empty()) return -1;
  posix_spawn_file_actions_t fa;
  if (posix_spawn_file_actions_init(&fa) != 0) return -1;
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, s.out.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                   0644);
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

std::vector<std::vector<Sample>> interleave(const std::vector<Case>& cases, int rounds, int warmup) {
  std::vector<std::vector<Sample>> out(cases.size());
  for (int r = 0; r < warmup + rounds; ++r) {
    for (size_t i = 0; i < cases.size(); ++i) {
      if (cases[i].prepare) cases[i].prepare();
      Sample s = run(cases[i].spawn);
      if (r >= warmup) out[i].push_back(s);
    }
  }
  return out;
}

ProcessCount count_run(const Case& c, const std::string& scratch) {
  constexpr char kStrace[] = "/usr/bin/strace";
  ProcessCount out;
  if (access(kStrace, X_OK) != 0) return out;
  if (c.prepare) c.prepare();
  Spawn s = c.spawn;
  s.argv.insert(s.argv.begin(), {kStrace, "-f", "-qq", "-e", "trace=process", "-e", "signal=none", "-o", scratch});
  unlink(scratch.c_str());
  if (run(s).status < 0) return out;
  FILE* f = fopen(scratch.c_str(), "re");
  if (!f) return out;
  std::vector<long> pids;
  out.lsof = out.shells = 0;
  char line[8192];
  while (fgets(line, sizeof(line), f)) {
    long pid = strtol(line, nullptr, 10);
    if (std::find(pids.begin(), pids.end(), pid) == pids.end()) pids.push_back(pid);
    // The exec of a tool: execve("PATH", ...; its result may come on a
    // line of its own.
    const char* exec = strstr(line, "execve(\"");
    if (!exec) continue;
    std::string path(exec + 8, strcspn(exec + 8, "\""));
    std::string base = path.substr(path.rfind('/') + 1);
    out.lsof += base == "lsof";
    out.shells += base == "sh" || base == "bash" || base == "dash";
  }
  fclose(f);
  unlink(scratch.c_str());
  out.processes = static_cast<int>(pids.size());
  return out;
}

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
  return !s.empty();
}

std::vector<std::string> env_with(const std::vector<std::pair<std::string, std::string>>& vars) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    bool replaced = false;
    for (const auto& kv : vars) {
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
  std::string exe(buf, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

}  // namespace bench
