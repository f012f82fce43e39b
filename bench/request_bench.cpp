// request_bench.cpp - whole privlog runs serving a request, against a
// process that does nothing and against the shell pipeline a reply runs;
// and the size of the command.
#include <fcntl.h>
#include <stdio.h>
#include <stdint.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr int32_t kGetFlag = 0x10;
constexpr int32_t kGetFreeSize = 0x20;
constexpr int32_t kStoredFlag = 1;
constexpr int64_t kLoggerMB = 24;
constexpr double kTargetExtraMs = 1.0;
// privlog's exit status in every mode.
constexpr int kPrivlogStatus = 1;

int32_t read_int(const std::string& host_path) {
  int32_t v = -1;
  int fd = ::open(host_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return v;
  if (::read(fd, &v, sizeof(v)) != static_cast<ssize_t>(sizeof(v))) v = -1;
  ::close(fd);
  return v;
}

// Size of |path| stripped; 0 when strip failed.
long stripped_kib(const std::string& path, const std::string& scratch) {
  Spawn strip;
  strip.argv = {"/usr/bin/strip", "-o", scratch, path};
  strip.env = env_with({});
  if (run(strip).status != 0) return 0;
  struct stat st;
  long kib = stat(scratch.c_str(), &st) == 0 ? static_cast<long>(st.st_size / 1024) : 0;
  unlink(scratch.c_str());
  return kib;
}

// Peak resident set of |c|'s program in its runs, started from a small
// runner so the benchmark's own memory does not count.
long peak_rss_kib(const Device& dev, const Case& c) {
  const std::string report = dev.host("/dev/peak-rss");
  long peak = 0;
  for (int i = 0; i < 3; ++i) {
    if (c.prepare) c.prepare();
    Spawn s = c.spawn;
    s.argv.insert(s.argv.begin(), bin_dir() + "/privlog-peak-rss");
    s.out = report;
    unlink(report.c_str());
    run(s);
    if (FILE* f = fopen(report.c_str(), "re")) {
      long kib = 0;
      if (fscanf(f, "%ld", &kib) == 1 && kib > peak) peak = kib;
      fclose(f);
    }
  }
  return peak;
}

Row latency_row(const std::string& what, const std::string& floor_name, const std::vector<Sample>& ours,
                const std::vector<Sample>& floor, bool replied) {
  double a = median(wall_ms(ours)), b = median(wall_ms(floor));
  if (!replied) return {what, "FAILED: wrong reply", "", "", ""};
  return {what, fmt("%.2f ms", a), fmt("%s: %.2f ms", floor_name.c_str(), b),
          fmt("%s (%+.2f ms)", ratio(a, b).c_str(), a - b),
          fmt("≤ floor + %.0f ms: %s", kTargetExtraMs, verdict(a - b <= kTargetExtraMs))};
}

}  // namespace

std::vector<Row> request_rows(const Options& o) {
  Device dev({"--logger-mb", std::to_string(kLoggerMB)});
  if (!dev.ok() || !dev.write_int(kPrivateFlag, kStoredFlag) || !dev.write_int(kResultFile, 0))
    return {{"request runs", "not run: no device", "", "", ""}};
  const std::string bin = bin_dir();
  auto request = [&](int32_t word, const char* exe = "/privlog") {
    Case c;
    c.spawn.argv = {bin + exe};
    c.spawn.env = dev.privlog_env();
    c.prepare = [&dev, word] { dev.write_int(kOpsFile, word); };
    return c;
  };
  Case noop;
  noop.spawn.argv = {bin + "/privlog-noop"};
  noop.spawn.env = dev.privlog_env();
  // What the free-size reply runs, started as privlog starts it.
  Case pipeline;
  pipeline.spawn.argv = {dev.host("/system/bin/sh"), "-c", "df | grep /logger"};
  pipeline.spawn.env = dev.shell_env();

  // The flag reply's own file work, done by a C program.
  Case reply_floor = request(kGetFlag, "/privlog-reply-floor");

  std::vector<Case> cases = {request(kGetFlag), noop, request(kGetFreeSize), pipeline, reply_floor};
  auto s = interleave(cases, o.quick ? 5 : 300, o.quick ? 1 : 10);

  // The replies of the last runs show that the work was done, by privlog
  // and by the floor it is held against.
  auto replies_flag = [&](const Case& c) {
    c.prepare();
    dev.write_int(kResultFile, 0);
    return run(c.spawn).status >= 0 && read_int(dev.host(kResultFile)) == kStoredFlag &&
           read_int(dev.host(kOpsFile)) == 0;
  };
  bool flag_ok = replies_flag(cases[0]);
  bool floor_ok = replies_flag(cases[4]) && all_exited(s[4], 0);
  cases[2].prepare();
  run(cases[2].spawn);
  int32_t free_mb = read_int(dev.host(kResultFile));
  bool free_ok = free_mb > 0 && free_mb <= kLoggerMB;
  flag_ok = flag_ok && all_exited(s[0], kPrivlogStatus);
  free_ok = free_ok && all_exited(s[2], kPrivlogStatus);

  std::vector<Row> rows;
  rows.push_back(latency_row("request 0x10 (flag reply), whole run", "noop C program", s[0], s[1], flag_ok));
  rows.push_back(latency_row("request 0x10, against the reply's bare file work", "the same file work in C", s[0],
                             s[4], flag_ok && floor_ok));
  rows.push_back(latency_row("request 0x20 (free-size reply), whole run", "`df | grep /logger`", s[2], s[3],
                             free_ok));

  const std::string scratch = dev.host("/dev/stripped");
  long ours_kib = stripped_kib(bin + "/privlog", scratch), noop_kib = stripped_kib(bin + "/privlog-noop", scratch);
  rows.push_back({"size: stripped privlog binary", fmt("%ld KiB", ours_kib), fmt("noop: %ld KiB", noop_kib),
                  ratio(static_cast<double>(ours_kib), static_cast<double>(noop_kib)), "(reported)"});
  long ours_rss = peak_rss_kib(dev, cases[0]), noop_rss = peak_rss_kib(dev, noop);
  rows.push_back({"size: peak RSS of a request run (0x10)", fmt("%ld KiB", ours_rss), fmt("noop: %ld KiB", noop_rss),
                  ratio(static_cast<double>(ours_rss), static_cast<double>(noop_rss)), "(reported)"});
  return rows;
}

}  // namespace bench
