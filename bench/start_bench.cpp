// start_bench.cpp - a start of capture with one reclamation pass over a
// partition of 1,000 old capture files, as a whole process, against one
// run of the device's `ls /logger/`.
#include <string>
#include <unistd.h>

#include "device.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr int kOldFiles = 1000;
constexpr double kTarget = 10.0;
constexpr int kStartStatus = 1;

std::string old_name(int i) { return fmt("%s_20240101-%06d.000", i % 2 ? "mainlog" : "kernlog", i); }

}  // namespace

std::vector<Row> start_rows(const Options& o) {
  const int files = o.quick ? 100 : kOldFiles;
  const std::string what = fmt("start, 1 reclamation pass, %d files", files);
  // 24 MB with 5 MB free: the pass removes the oldest file of each tag
  // (1 MB each), and the next reading finds 7 MB free.  /data is kept
  // under 100 MB, so the pass makes no archive copies (the copy has rows
  // of its own).
  Device dev({"--logger-mb", "24", "--data-free-mb", "50"});
  if (!dev.ok()) return {{what, "not run: no device", "", "", "", ""}};
  const std::string big(1u << 20, 'o'), rest((17u << 20) / static_cast<size_t>(files - 2), 'l');
  for (int i = 0; i < files; ++i) dev.write_file(std::string(kLoggerDir) + old_name(i), i < 2 ? big : rest);

  Case ours;
  ours.spawn.argv = {bin_dir() + "/privlog-start"};
  ours.spawn.env = dev.privlog_env();
  ours.prepare = [&dev, &big] {
    for (int i = 0; i < 2; ++i) {
      std::string path = std::string(kLoggerDir) + old_name(i);
      if (access(dev.host(path).c_str(), F_OK) != 0) dev.write_file(path, big);
    }
  };
  Case ls;
  ls.spawn.argv = {dev.host("/system/bin/ls"), kLoggerDir};
  ls.spawn.env = dev.shell_env();

  // The start must have made its one pass: both oldest files gone, the
  // next ones kept, the services started.
  ours.prepare();
  run(ours.spawn);
  bool ok = access(dev.host(std::string(kLoggerDir) + old_name(0)).c_str(), F_OK) != 0 &&
            access(dev.host(std::string(kLoggerDir) + old_name(1)).c_str(), F_OK) != 0 &&
            access(dev.host(std::string(kLoggerDir) + old_name(2)).c_str(), F_OK) == 0 &&
            dev.count_log("freeLoggerPartitionSpace name=") == 2;
  if (!ok) return {{what, "FAILED: not one pass of two files", "", "", "", ""}};

  std::vector<double> ratios;
  double a = 0, b = 0;
  bool statuses = true;
  for (int run_no = 0; run_no < o.runs; ++run_no) {
    auto s = interleave({ours, ls}, o.quick ? 3 : 41, o.quick ? 0 : 2);
    statuses = statuses && all_exited(s[0], kStartStatus) && all_exited(s[1], 0);
    double ma = median(wall_ms(s[0])), mb = median(wall_ms(s[1]));
    ratios.push_back(ma / mb);
    a += ma / o.runs;
    b += mb / o.runs;
  }
  if (!statuses) return {{what, "FAILED: a run exited wrongly", "", "", "", ""}};
  ProcessCount c = count_run(ours, dev.host("/dev/trace"));
  int p_ls = count_processes(ls, dev.host("/dev/trace"));
  bool met = median_of(ratios) <= kTarget && c.lsof == 1 && c.shells == 0;
  return {{what, fmt("%.1f ms", a), fmt("ls: %.2f ms", b), ratio_spread(ratios),
           fmt("%d (%d lsof, %d sh) / %d", c.processes, c.lsof, c.shells, p_ls),
           target(o, fmt("≤ %.0fx, 1 lsof, no shell", kTarget), met)}};
}

}  // namespace bench
