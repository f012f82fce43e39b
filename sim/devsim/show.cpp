// show.cpp - privlog-devsim status and logcat: the device at a glance.
#include <dirent.h>
#include <stdio.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/device_root.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/device_status.h"
#include "devsim/tail.h"

namespace devsim {

namespace {

constexpr double kMiB = 1024.0 * 1024.0;

std::string device_arg(const std::vector<std::string>& args, const char* cmd) {
  std::string root = args.size() == 1 ? absolute_dir(args[0]) : "";
  if (root.empty()) fprintf(stderr, "%s: DIR of a device needed\n", cmd);
  return root;
}

}  // namespace

int logcat_main(const std::vector<std::string>& args) {
  std::string root = device_arg(args, "logcat");
  if (root.empty()) return 2;
  fputs(read_text(sim::to_host(root, kMainLog)).c_str(), stdout);
  return 0;
}

int status_main(const std::vector<std::string>& args) {
  std::string root = device_arg(args, "status");
  if (root.empty()) return 2;
  DeviceStatus s = read_device(root, true);
  s.services = read_services(root);
  Tail props(sim::to_host(root, kPropertiesLog), false);
  for (const std::string& l : props.lines()) s.counters.feed_property(l);
  Tail log(sim::to_host(root, kMainLog), false);
  for (const std::string& l : log.lines()) s.counters.feed_log(l);

  printf("partition /logger: %.1f of %.1f MB used\n", static_cast<double>(s.used) / kMiB,
         static_cast<double>(s.capacity) / kMiB);
  printf("capture files:\n");
  if (s.files.empty()) printf("  none\n");
  for (const CaptureFile& f : s.files) {
    printf("  %-32s %10lld bytes", f.name.c_str(), static_cast<long long>(f.size));
    for (pid_t p : f.holders) printf("  held by %d", static_cast<int>(p));
    printf("\n");
  }
  printf("services running:");
  if (s.services.empty()) printf(" none");
  for (const auto& svc : s.services) printf(" %s(%d)", svc.first.c_str(), static_cast<int>(svc.second));
  printf("\nproperties:\n");
  std::vector<std::string> names;
  std::string dir = sim::to_host(root, kPropertiesDir);
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  for (const std::string& n : names) {
    std::string v = read_text(dir + "/" + n);
    printf("  %s=%s\n", n.c_str(), v.substr(0, v.find('\n')).c_str());
  }
  printf("privlog so far: %d rotations, %d stop requests, %d reclaimed, %d exported%s\n",
         s.counters.rotations, s.counters.stops, s.counters.reclaimed, s.counters.exported,
         s.counters.monitor_ended ? ", monitor ended" : "");
  return 0;
}

}  // namespace devsim
