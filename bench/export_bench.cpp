// export_bench.cpp - privlog's export of capture files (some held open by
// running processes) against a shell script doing the same steps, for few
// large files and for many small ones; and the copy of one large file as
// a whole process beside cp.
#include <dirent.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "device.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr int32_t kExport = 0x08;
constexpr int kPrivlogStatus = 1;
constexpr uid_t kLogCopyAppUid = 10055;  // the simulator's u0_a55
// The export against its script; the copy of one file against cp.
constexpr double kExportTarget = 1.30;
constexpr double kCopyTarget = 1.00;

std::string capture_name(int i) {
  return fmt("%s_20240101-%06d.000", i % 2 ? "mainlog" : "kernlog", i);
}

// Names in a host folder other than "." and "..".
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
  }
  closedir(d);
  return out;
}

// A capture file's worth of log text.
std::string capture_text(size_t bytes) {
  std::string line = "01-01 00:00:00.000  1234  1234 I ActivityManager: Start proc 4321:com.example/u0a77\n";
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes) out += line;
  out.resize(bytes);
  return out;
}

struct Layout {
  const Device& dev;
  int files;
  std::string bytes;

  // Every capture file back on the partition, no copy at the app's.
  void reset() const {
    for (int i = 0; i < files; ++i) {
      std::string path = std::string(kLoggerDir) + capture_name(i);
      if (access(dev.host(path).c_str(), F_OK) != 0) dev.write_file(path, bytes);
    }
    for (const std::string& n : names_in(dev.host(kLogCopyDir))) {
      if (n != "cache") unlink(dev.host(std::string(kLogCopyDir) + n).c_str());
    }
  }

  // What an export leaves: every file copied and handed over, only the
  // held ones still on the partition.
  bool exported(int held) const {
    for (int i = 0; i < files; ++i) {
      struct stat st;
      std::string copy = dev.host(std::string(kLogCopyDir) + capture_name(i));
      if (stat(copy.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(bytes.size())) return false;
      if (geteuid() == 0 && st.st_uid != kLogCopyAppUid) return false;
    }
    return static_cast<int>(names_in(dev.host(kLogCopyDir)).size()) == files + 1 &&
           static_cast<int>(names_in(dev.host(kLoggerDir)).size()) == held;
  }
};

struct Run {
  std::string what;
  int files, held;
  size_t bytes;
  int rounds;
  std::string floor_name;
  double target;
};

// The export of |r.files| files, |r.held| of them held, against the
// script on the same files, interleaved; one row.
Row export_row(const Run& r) {
  Device dev({"--logger-mb", "256"});
  if (!dev.ok()) return {r.what, "not run: no device", "", "", ""};
  Layout layout{dev, r.files, capture_text(r.bytes)};
  layout.reset();
  // The newest files are the ones the capture services would hold.
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = r.files - r.held; i < r.files; ++i)
    holders.push_back(std::make_unique<Holder>(dev.host(std::string(kLoggerDir) + capture_name(i))));

  Case ours;
  ours.spawn.argv = {bin_dir() + "/privlog"};
  ours.spawn.env = dev.privlog_env();
  ours.prepare = [&] {
    layout.reset();
    dev.write_int(kOpsFile, kExport);
  };
  Case script;
  script.spawn.argv = {dev.host("/system/bin/sh"), BENCH_SOURCE_DIR "/export_floor.sh"};
  script.spawn.env = dev.shell_env();
  script.prepare = [&] { layout.reset(); };

  auto s = interleave({ours, script}, r.rounds, r.rounds > 1 ? 1 : 0);
  // Both sides must have done the whole job.
  ours.prepare();
  bool ours_ok = run(ours.spawn).status >= 0 && layout.exported(r.held) && all_exited(s[0], kPrivlogStatus);
  script.prepare();
  bool script_ok = run(script.spawn).status == 0 && layout.exported(r.held);
  if (!ours_ok) return {r.what, "FAILED: privlog's export left the wrong files", "", "", ""};
  if (!script_ok) return {r.what, "", "FAILED: the script left the wrong files", "", ""};

  double a = median(wall_ms(s[0])), b = median(wall_ms(s[1]));
  return {r.what, fmt("%.1f ms", a), fmt("%s: %.1f ms", r.floor_name.c_str(), b), ratio(a, b),
          fmt("≤ %.2fx: %s", r.target, verdict(a <= r.target * b))};
}

}  // namespace

std::vector<Row> export_rows(const Options& o) {
  const int large = o.quick ? 6 : 50, small = o.quick ? 20 : 500;
  const int rounds = o.quick ? 1 : 9;
  return {export_row({fmt("export of %d capture files of %s (%d held)", large, o.quick ? "64 KB" : "1 MB",
                          large / 5),
                      large, large / 5, o.quick ? 64u << 10 : 1u << 20, rounds, "shell script", kExportTarget}),
          export_row({fmt("export of %d capture files of 4 KB (%d held)", small, small / 50), small,
                      small / 50, 4u << 10, rounds, "the same script", kExportTarget})};
}

// The copy as a whole process: the export of one large file, less the
// export of an empty one (the same tool runs, no bytes), beside the same
// difference for the script, whose copy is cp's.  What is left of each
// is the copy and its flush.
std::vector<Row> copy_rows(const Options& o) {
  const size_t mb = o.quick ? 8 : 64;
  const std::string what = fmt("copy of a %zu MB capture file, whole process (export of it less "
                               "the export of an empty file)", mb);
  Device big({"--logger-mb", "256"}), empty;
  if (!big.ok() || !empty.ok()) return {{what, "not run: no device", "", "", ""}};
  Layout bigLayout{big, 1, capture_text(mb << 20)}, emptyLayout{empty, 1, ""};
  std::vector<Case> cases;
  for (const Layout* l : {&bigLayout, &emptyLayout}) {
    l->reset();
    Case ours;
    ours.spawn.argv = {bin_dir() + "/privlog"};
    ours.spawn.env = l->dev.privlog_env();
    ours.prepare = [l] {
      l->reset();
      l->dev.write_int(kOpsFile, kExport);
    };
    Case script;
    script.spawn.argv = {l->dev.host("/system/bin/sh"), BENCH_SOURCE_DIR "/export_floor.sh"};
    script.spawn.env = l->dev.shell_env();
    script.prepare = [l] { l->reset(); };
    cases.push_back(ours);
    cases.push_back(script);
  }
  auto s = interleave(cases, o.quick ? 1 : 21, o.quick ? 0 : 1);
  for (size_t i = 0; i < cases.size(); ++i) {
    cases[i].prepare();
    Sample last = run(cases[i].spawn);
    const Layout& l = i < 2 ? bigLayout : emptyLayout;
    if (last.status < 0 || !l.exported(0))
      return {{what, i % 2 ? "" : "FAILED: privlog's export left the wrong files",
               i % 2 ? "FAILED: the script left the wrong files" : "", "", ""}};
  }
  double ours = median(wall_ms(s[0])) - median(wall_ms(s[2]));
  double cp = median(wall_ms(s[1])) - median(wall_ms(s[3]));
  double mbps = static_cast<double>(mb) / (ours / 1e3);
  return {{what, fmt("%.1f ms (%.0f MB/s)", ours, mbps), fmt("script with cp: %.1f ms", cp), ratio(ours, cp),
           fmt("≤ %.2fx: %s", kCopyTarget, verdict(ours <= kCopyTarget * cp))}};
}

}  // namespace bench
