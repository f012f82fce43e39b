// start_bench.cpp - a whole boot with capture on, `privlog private`: the
// decision, one reclamation pass over a partition of 1,000 old capture
// files with their archive copies, the start of the services and the
// monitor's setup, up to the end of its first poll; against one run of
// the device's `ls /logger/`.  The same boot without archive copies shows
// what they cost.
#include <dirent.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "device.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr int kOldFiles = 1000;
constexpr double kTarget = 15.0;
// The monitor's pauses (2 s before its setup, 15 s between polls) scaled
// to microseconds: the row is privlog's work, not its waiting.
constexpr char kNoPauses[] = "0.000001";
// The first poll's last line.
constexpr char kFirstPoll[] = "startMonitor size=";

std::string old_name(int i) { return fmt("%s_20240101-%06d.000", i % 2 ? "mainlog" : "kernlog", i); }

// Removes the archive copies, so each boot makes its own.
void clear_copies(const Device& dev) {
  const std::string dir = dev.host(kLogCopyDir);
  DIR* d = opendir(dir.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.' && strcmp(e->d_name, "cache") != 0) unlink((dir + e->d_name).c_str());
  }
  closedir(d);
}

// One boot row; |archive|: /data has room, so the pass archives what it
// removes (the row the target is for), or it has not (what the copies
// and their flushes cost, by difference).
std::vector<Row> boot_row(const Options& o, bool archive) {
  const int files = o.quick ? 100 : kOldFiles;
  const std::string what = fmt("boot to the first poll, 1 pass, %d files%s", files,
                               archive ? "" : ", no archive copy");
  // 24 MB with 5 MB free: the pass removes the oldest file of each tag
  // (1 MB each), and the next reading finds 7 MB free.  The two newest
  // files are held, as the services hold the files they write, so the
  // monitor finds them and polls.
  Device dev({"--logger-mb", "24", "--data-free-mb", archive ? "4096" : "50"});
  if (!dev.ok()) return {{what, "not run: no device", "", "", "", ""}};
  const std::string big(1u << 20, 'o'), rest((17u << 20) / static_cast<size_t>(files - 2), 'l');
  for (int i = 0; i < files; ++i) dev.write_file(std::string(kLoggerDir) + old_name(i), i < 2 ? big : rest);
  Holder kern(dev.host(std::string(kLoggerDir) + old_name(files - 2)));
  Holder main(dev.host(std::string(kLoggerDir) + old_name(files - 1)));

  Case ours;
  ours.spawn.argv = {bin_dir() + "/privlog", "private"};
  ours.spawn.env = dev.privlog_env(kNoPauses);
  ours.until_file = dev.host(kDeviceLog);
  ours.until_text = kFirstPoll;
  ours.prepare = [&dev, &big] {
    for (int i = 0; i < 2; ++i) {
      std::string path = std::string(kLoggerDir) + old_name(i);
      if (access(dev.host(path).c_str(), F_OK) != 0) dev.write_file(path, big);
    }
    clear_copies(dev);
    dev.write_int(kPrivateFlag, 1);
  };
  Case ls;
  ls.spawn.argv = {dev.host("/system/bin/ls"), kLoggerDir};
  ls.spawn.env = dev.shell_env();
  // The tools such a boot runs, alone, one after another: what of the row
  // is theirs, not privlog's (on this device each df walks the partition's
  // files, where a device's is one statfs).
  Case tools;
  auto tool = [&dev](std::vector<std::string> argv) {
    Spawn t;
    argv[0] = dev.host("/system/bin/" + argv[0]);
    t.argv = argv;
    t.env = dev.shell_env();
    return t;
  };
  tools.spawn = tool({"df"});
  tools.then = {tool({"lsof"}), tool({"ls", kLoggerDir}), tool({"df"}), tool({"lsof"}), tool({"ls", kLoggerDir}),
                tool({"df"})};
  if (archive) tools.then.insert(tools.then.begin() + 2, tool({"ls", "-al", kLogCopyDir}));

  // The boot must have made its one pass with both copies, and polled.
  ours.prepare();
  Sample first = run_case(ours);
  auto exists = [&dev](const std::string& device_path) { return access(dev.host(device_path).c_str(), F_OK) == 0; };
  bool ok = first.status == 0 && !exists(std::string(kLoggerDir) + old_name(0)) &&
            !exists(std::string(kLoggerDir) + old_name(1)) && exists(std::string(kLoggerDir) + old_name(2)) &&
            exists(std::string(kLogCopyDir) + old_name(0)) == archive &&
            exists(std::string(kLogCopyDir) + old_name(1)) == archive &&
            dev.count_log("freeLoggerPartitionSpace name=") == 2 && dev.count_log(kFirstPoll) >= 1;
  if (!ok) return {{what, "FAILED: not one pass of two files, archived as /data allows, then a poll", "", "", "", ""}};

  std::vector<double> ratios, tool_ratios;
  double a = 0, b = 0, t = 0;
  bool statuses = true;
  for (int run_no = 0; run_no < o.runs; ++run_no) {
    auto s = interleave({ours, ls, tools}, o.quick ? 3 : 41, o.quick ? 0 : 2);
    statuses = statuses && all_exited(s[0], 0) && all_exited(s[1], 0) && all_exited(s[2], 0);
    double ma = median(wall_ms(s[0])), mb = median(wall_ms(s[1])), mt = median(wall_ms(s[2]));
    ratios.push_back(ma / mb);
    tool_ratios.push_back(mt / mb);
    a += ma / o.runs;
    b += mb / o.runs;
    t += mt / o.runs;
  }
  if (!statuses) return {{what, "FAILED: a run exited wrongly", "", "", "", ""}};
  ProcessCount c = count_run(ours, dev.host("/dev/trace"));
  ProcessCount c_ls = count_run(ls, dev.host("/dev/trace"));
  ProcessCount c_tools = count_run(tools, dev.host("/dev/trace"));
  bool met = median_of(ratios) <= kTarget && c.lsof == 2 && c.shells == 0;
  return {{what, fmt("%.1f ms", a), fmt("ls: %.2f ms", b), ratio_spread(ratios),
           fmt("%s (%d lsof, %d sh) vs %s", counts(c).c_str(), c.lsof, c.shells, counts(c_ls).c_str()),
           archive ? target(o, fmt("≤ %.0fx, 2 lsof, no shell", kTarget), met) : "(reported)"},
          {fmt("  of which its %zu tools, run alone", tools.then.size() + 1), fmt("%.1f ms", t),
           fmt("ls: %.2f ms", b), ratio_spread(tool_ratios),
           fmt("%s vs %s", counts(c_tools).c_str(), counts(c_ls).c_str()), "(reported)"}};
}

}  // namespace

std::vector<Row> start_rows(const Options& o) {
  std::vector<Row> rows = boot_row(o, true), without = boot_row(o, false);
  rows.insert(rows.end(), without.begin(), without.end());
  return rows;
}

}  // namespace bench
