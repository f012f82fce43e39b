// export_bench.cpp - privlog's export of capture files (some held open by
// running processes) against a shell script doing the same steps.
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
    int copies = 0;
    for (int i = 0; i < files; ++i) {
      struct stat st;
      std::string copy = dev.host(std::string(kLogCopyDir) + capture_name(i));
      if (stat(copy.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(bytes.size())) return false;
      if (geteuid() == 0 && st.st_uid != kLogCopyAppUid) return false;
      ++copies;
    }
    return copies == files && static_cast<int>(names_in(dev.host(kLoggerDir)).size()) == held;
  }
};

}  // namespace

std::vector<Row> export_rows(const Options& o) {
  const int files = o.quick ? 6 : 50, held = o.quick ? 2 : 10;
  const size_t bytes = o.quick ? 64 * 1024 : 1 << 20;
  const std::string what = fmt("export of %d capture files of %s (%d held)", files,
                               o.quick ? "64 KB" : "1 MB", held);
  Device dev({"--logger-mb", "256"});
  if (!dev.ok()) return {{what, "not run: no device", "", "", ""}};
  Layout layout{dev, files, std::string(bytes, 'k')};
  layout.reset();
  // The newest files are the ones the capture services would hold.
  std::vector<std::unique_ptr<Holder>> holders;
  for (int i = files - held; i < files; ++i)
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
  // The same script with a shell for every tool command, as popen has it.
  Case popen_script = script;
  popen_script.spawn.env.push_back("POPEN=1");

  auto s = interleave({ours, script, popen_script}, o.quick ? 1 : 7, o.quick ? 0 : 1);
  // Every side must have done the whole job.
  ours.prepare();
  bool ours_ok = run(ours.spawn).status >= 0 && layout.exported(held) && all_exited(s[0], kPrivlogStatus);
  bool scripts_ok = true;
  for (const Case* c : {&script, &popen_script}) {
    c->prepare();
    scripts_ok = scripts_ok && run(c->spawn).status == 0 && layout.exported(held);
  }
  if (!ours_ok) return {{what, "FAILED: privlog's export left the wrong files", "", "", ""}};
  if (!scripts_ok) return {{what, "", "FAILED: a script left the wrong files", "", ""}};

  double a = median(wall_ms(s[0])), b = median(wall_ms(s[1])), c = median(wall_ms(s[2]));
  return {{what, fmt("%.0f ms", a), fmt("shell script: %.0f ms", b), ratio(a, b),
           fmt("≤ 1.00x: %s", verdict(a <= b))},
          {"export, against the script with a shell per tool command", fmt("%.0f ms", a),
           fmt("script, popen's shells: %.0f ms", c), ratio(a, c), fmt("≤ 1.00x: %s", verdict(a <= c))}};
}

}  // namespace bench
