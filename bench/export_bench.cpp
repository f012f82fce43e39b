// export_bench.cpp - privlog's export of capture files (two held open by
// running processes, as the capture services hold theirs) against the
// one-cp script, for 50 to 2,000 files of 4 KB and of 1 MB and for none;
// and the copy of one large file as a whole process beside cp and sync.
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
constexpr double kExportTarget = 1.00;
constexpr double kEmptyTarget = 1.50;
constexpr double kCopyTarget = 1.10;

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
  double target;
};

// The two contenders of an export on |layout|'s device.
std::vector<Case> export_cases(const Layout& layout) {
  const Device& dev = layout.dev;
  Case ours;
  ours.spawn.argv = {bin_dir() + "/privlog"};
  ours.spawn.env = dev.privlog_env();
  ours.prepare = [&layout] {
    layout.reset();
    layout.dev.write_int(kOpsFile, kExport);
    // The files just written reach the disk outside the timing, so a
    // flush in the run is the run's own.
    sync();
  };
  Case script;
  script.spawn.argv = {dev.host("/system/bin/sh"), BENCH_SOURCE_DIR "/export_floor.sh"};
  script.spawn.env = dev.shell_env();
  struct stat app;
  uid_t owner = stat(dev.host(kLogCopyDir).c_str(), &app) == 0 ? app.st_uid : geteuid();
  script.spawn.env.push_back(fmt("LOG_COPY_OWNER=%u", static_cast<unsigned>(owner)));
  script.prepare = [&layout] {
    layout.reset();
    sync();
  };
  return {ours, script};
}

// The export of |r.files| files, |r.held| of them held, against the
// script on the same files, interleaved, |o.runs| times; one row.
Row export_row(const Run& r, const Options& o) {
  Device dev({"--logger-mb", "4096"});
  if (!dev.ok()) return {r.what, "not run: no device", "", "", "", ""};
  Layout layout{dev, r.files, capture_text(r.bytes)};
  layout.reset();
  // The newest files are the ones the capture services would hold.
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = r.files - r.held; i < r.files; ++i)
    holders.push_back(std::make_unique<Holder>(dev.host(std::string(kLoggerDir) + capture_name(i))));
  std::vector<Case> cases = export_cases(layout);

  // Both sides must have done the whole job.
  cases[0].prepare();
  bool ours_ok = run(cases[0].spawn).status >= 0 && layout.exported(r.held);
  cases[1].prepare();
  bool script_ok = run(cases[1].spawn).status == 0 && layout.exported(r.held);
  if (!ours_ok) return {r.what, "FAILED: privlog's export left the wrong files", "", "", "", ""};
  if (!script_ok) return {r.what, "", "FAILED: the script left the wrong files", "", "", ""};

  std::vector<double> ratios;
  double a = 0, b = 0;
  bool statuses = true;
  for (int run_no = 0; run_no < o.runs; ++run_no) {
    auto s = interleave(cases, r.rounds, r.rounds > 2 ? 1 : 0);
    statuses = statuses && all_exited(s[0], kPrivlogStatus) && all_exited(s[1], 0);
    double ma = median(wall_ms(s[0])), mb = median(wall_ms(s[1]));
    ratios.push_back(ma / mb);
    a += ma / o.runs;
    b += mb / o.runs;
  }
  if (!statuses) return {r.what, "FAILED: a run exited wrongly", "", "", "", ""};
  const std::string scratch = dev.host("/dev/trace");
  std::string c_ours = counts(count_run(cases[0], scratch)), c_script = counts(count_run(cases[1], scratch));
  return {r.what, fmt("%.1f ms", a), fmt("script: %.1f ms", b), ratio_spread(ratios),
          fmt("%s vs %s", c_ours.c_str(), c_script.c_str()),
          target(o, fmt("≤ %.2fx", r.target), median_of(ratios) <= r.target)};
}

}  // namespace

std::vector<Row> export_rows(const Options& o) {
  std::vector<Row> rows;
  rows.push_back(export_row({"export of no file", 0, 0, 0, o.quick ? 3 : 41, kEmptyTarget}, o));
  const std::vector<int> counts = o.quick ? std::vector<int>{5, 20} : std::vector<int>{50, 500, 2000};
  for (size_t bytes : {size_t{4} << 10, size_t{1} << 20}) {
    // A quick run only shows that it works: small files.
    size_t b = o.quick ? bytes / 16 : bytes;
    for (int n : counts) {
      double total = static_cast<double>(n) * static_cast<double>(b);
      int rounds = o.quick ? 1 : total > 400e6 ? 1 : total > 64e6 ? 3 : 7;
      std::string size = b >= (1u << 20) ? fmt("%zu MB", b >> 20)
                         : b >= 1024      ? fmt("%zu KB", b >> 10)
                                          : fmt("%zu bytes", b);
      rows.push_back(export_row({fmt("export, %d files of %s", n, size.c_str()), n, 2, b, rounds,
                                 kExportTarget},
                                o));
    }
  }
  return rows;
}

// The copy as a whole process: privlog's whole export of one large file
// beside cp of it followed by sync -f of the copy's file system, the two
// tools timed as one run; and beside the same with the source's removal,
// which the export does and cp does not (the partition drops the file's
// cached pages and frees its blocks), so that what the removal costs is
// measured in the same run, not guessed.
std::vector<Row> copy_rows(const Options& o) {
  const size_t mb = o.quick ? 8 : 64;
  const std::string what = fmt("one %zu MB file, whole export", mb);
  const std::string what_rm = what + ", floor with its removal";
  Device big({"--logger-mb", "256"});
  if (!big.ok()) return {{what, "not run: no device", "", "", "", ""}};
  Layout layout{big, 1, capture_text(mb << 20)};
  layout.reset();
  Case ours = export_cases(layout)[0];
  Case tools;
  const std::string source = big.host(std::string(kLoggerDir) + capture_name(0));
  const std::string copy = big.host(std::string(kLogCopyDir) + capture_name(0));
  tools.spawn.argv = {"/bin/cp", source, copy};
  tools.spawn.env = env_with({});
  Spawn flush;
  flush.argv = {"/bin/sync", "-f", copy};
  flush.env = tools.spawn.env;
  tools.then = {flush};
  tools.prepare = [&layout] {
    layout.reset();
    sync();
  };
  Case tools_rm = tools;
  Spawn rm;
  rm.argv = {"/bin/rm", "-f", source};
  rm.env = tools.spawn.env;
  tools_rm.then.push_back(rm);

  ours.prepare();
  bool ours_ok = run(ours.spawn).status >= 0 && layout.exported(0);
  bool tools_ok = true;
  for (const Case* c : {&tools, &tools_rm}) {
    c->prepare();
    struct stat st;
    tools_ok = tools_ok && all_exited({run_case(*c)}, 0) && stat(copy.c_str(), &st) == 0 &&
               st.st_size == static_cast<off_t>(mb << 20);
  }
  if (!ours_ok) return {{what, "FAILED: privlog's export left the wrong files", "", "", "", ""}};
  if (!tools_ok) return {{what, "", "FAILED: cp and sync made no copy", "", "", ""}};

  std::vector<double> ratios, ratios_rm;
  double a = 0, b = 0, c = 0;
  for (int run_no = 0; run_no < o.runs; ++run_no) {
    auto s = interleave({ours, tools, tools_rm}, o.quick ? 1 : 7, o.quick ? 0 : 1);
    double ma = median(wall_ms(s[0])), mb_ms = median(wall_ms(s[1])), mc = median(wall_ms(s[2]));
    ratios.push_back(ma / mb_ms);
    ratios_rm.push_back(ma / mc);
    a += ma / o.runs;
    b += mb_ms / o.runs;
    c += mc / o.runs;
  }
  const std::string scratch = big.host("/dev/trace");
  std::string c_ours = counts(count_run(ours, scratch)), c_tools = counts(count_run(tools, scratch));
  std::string c_rm = counts(count_run(tools_rm, scratch));
  double mbps = static_cast<double>(mb) / (a / 1e3);
  return {{what, fmt("%.1f ms (%.0f MB/s)", a, mbps), fmt("cp, sync -f: %.1f ms", b), ratio_spread(ratios),
           fmt("%s vs %s", c_ours.c_str(), c_tools.c_str()),
           target(o, fmt("≤ %.2fx", kCopyTarget), median_of(ratios) <= kCopyTarget)},
          {what_rm, fmt("%.1f ms", a), fmt("cp, sync -f, rm: %.1f ms", c), ratio_spread(ratios_rm),
           fmt("%s vs %s", c_ours.c_str(), c_rm.c_str()), "(reported)"}};
}

}  // namespace bench
