// request_bench.cpp - whole privlog runs serving a request, each against
// a static C program that does the same file work (and, for the size
// replies, runs the same df) without logging; and the size of the command.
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

constexpr int32_t kStoredFlag = 1;
constexpr int64_t kLoggerMB = 24;
// privlog's exit status in every mode.
constexpr int kPrivlogStatus = 1;
constexpr double kFileTarget = 1.10;
constexpr double kSizeTarget = 1.05;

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

// Peak resident set of |c|'s own process (not of the tools it starts), the
// largest of three runs.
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

struct Request {
  const char* what;
  int32_t word;
  double target;
};

constexpr Request kRequests[] = {
    {"0x10 flag reply", 0x10, kFileTarget},   {"0x01 flag on", 0x01, kFileTarget},
    {"0x02 flag off", 0x02, kFileTarget},     {"no bit set", 0x00, kFileTarget},
    {"0x20 free size", 0x20, kSizeTarget},    {"0x40 total size", 0x40, kSizeTarget},
};

// What the reply file and the flag must hold after |word| was served.
bool served(const Device& dev, int32_t word) {
  if (read_int(dev.host(kOpsFile)) != 0) return false;
  int32_t result = read_int(dev.host(kResultFile)), flag = read_int(dev.host(kPrivateFlag));
  switch (word) {
    case 0x10: return result == kStoredFlag;
    case 0x01: return flag == 1;
    case 0x02: return flag == 0;
    case 0x20: return result > 0 && result <= kLoggerMB;
    case 0x40: return result > 0 && result <= kLoggerMB;
    default: return true;
  }
}

}  // namespace

std::vector<Row> request_rows(const Options& o) {
  Device dev({"--logger-mb", std::to_string(kLoggerMB)});
  if (!dev.ok()) return {{"request runs", "not run: no device", "", "", "", ""}};
  const std::string bin = bin_dir();
  auto request = [&](int32_t word, const char* exe) {
    Case c;
    c.spawn.argv = {bin + exe};
    c.spawn.env = dev.privlog_env();
    c.prepare = [&dev, word] {
      dev.write_int(kPrivateFlag, word == 0x01 ? 0 : kStoredFlag);
      dev.write_int(kResultFile, 0);
      dev.write_int(kOpsFile, word);
    };
    return c;
  };
  std::vector<Case> cases;
  for (const Request& r : kRequests) {
    cases.push_back(request(r.word, "/privlog"));
    cases.push_back(request(r.word, "/privlog-request-floor"));
  }

  // Both sides must have served the request, every time it is checked.
  std::vector<Row> rows;
  bool all_served = true;
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].prepare();
    Sample s = run(cases[i].spawn);
    bool ok = WIFEXITED(s.status) && WEXITSTATUS(s.status) == (i % 2 ? 0 : kPrivlogStatus) &&
              served(dev, kRequests[i / 2].word);
    if (!ok) {
      rows.push_back({kRequests[i / 2].what, i % 2 ? "" : "FAILED: wrong reply", i % 2 ? "FAILED: wrong reply" : "",
                      "", "", ""});
      all_served = false;
    }
  }
  if (!all_served) return rows;

  std::vector<std::vector<double>> ratios(std::size(kRequests));
  std::vector<double> ours_ms(std::size(kRequests)), floor_ms(std::size(kRequests));
  for (int run_no = 0; run_no < o.runs; ++run_no) {
    auto s = interleave(cases, o.quick ? 5 : 200, o.quick ? 1 : 10);
    for (size_t k = 0; k < std::size(kRequests); ++k) {
      double a = median(wall_ms(s[2 * k])), b = median(wall_ms(s[2 * k + 1]));
      ratios[k].push_back(a / b);
      ours_ms[k] += a / o.runs;
      floor_ms[k] += b / o.runs;
    }
  }
  const std::string scratch = dev.host("/dev/trace");
  for (size_t k = 0; k < std::size(kRequests); ++k) {
    const Request& r = kRequests[k];
    std::string c_ours = counts(count_run(cases[2 * k], scratch));
    std::string c_floor = counts(count_run(cases[2 * k + 1], scratch));
    rows.push_back({fmt("request %s", r.what), fmt("%.2f ms", ours_ms[k]),
                    fmt("C: %.2f ms", floor_ms[k]), ratio_spread(ratios[k]),
                    fmt("%s vs %s", c_ours.c_str(), c_floor.c_str()),
                    target(o, fmt("≤ %.2fx", r.target), median_of(ratios[k]) <= r.target)});
  }

  // The start and end of the command alone, beside a C program that does
  // nothing: what of each request row's excess is the larger binary's.
  // Without PRIVLOG_ROOT the host build refuses at once, before any log.
  {
    Case bare, noop_case;
    bare.spawn.argv = {bin + "/privlog"};
    bare.spawn.env = {"PATH=/usr/bin:/bin"};
    noop_case.spawn.argv = {bin + "/privlog-noop"};
    noop_case.spawn.env = bare.spawn.env;
    std::vector<double> start_ratios;
    double a = 0, b = 0;
    for (int run_no = 0; run_no < o.runs; ++run_no) {
      auto s = interleave({bare, noop_case}, o.quick ? 5 : 200, o.quick ? 1 : 10);
      double ma = median(wall_ms(s[0])), mb = median(wall_ms(s[1]));
      start_ratios.push_back(ma / mb);
      a += ma / o.runs;
      b += mb / o.runs;
    }
    rows.push_back({"start and end of the command alone", fmt("%.2f ms", a), fmt("noop: %.2f ms", b),
                    ratio_spread(start_ratios), "", "(reported)"});
  }
  long ours_kib = stripped_kib(bin + "/privlog", scratch), noop_kib = stripped_kib(bin + "/privlog-noop", scratch);
  rows.push_back({"size of the stripped binary", fmt("%ld KiB", ours_kib), fmt("noop: %ld KiB", noop_kib),
                  ratio(static_cast<double>(ours_kib), static_cast<double>(noop_kib)), "", "(reported)"});
  Case noop;
  noop.spawn.argv = {bin + "/privlog-noop"};
  noop.spawn.env = dev.privlog_env();
  for (size_t k : {size_t{0}, size_t{4}}) {
    long ours_rss = peak_rss_kib(dev, cases[2 * k]), noop_rss = peak_rss_kib(dev, noop);
    rows.push_back({fmt("peak memory, %s", kRequests[k].what), fmt("%ld KiB", ours_rss),
                    fmt("noop: %ld KiB", noop_rss),
                    ratio(static_cast<double>(ours_rss), static_cast<double>(noop_rss)), "", "(reported)"});
  }
  return rows;
}

}  // namespace bench
