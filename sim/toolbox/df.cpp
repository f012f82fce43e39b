// df.cpp - df: the sandbox's mounts with sizes from the device settings, or,
// for a mount that is a file system of its own (in a box), its own counts.
#include <stdio.h>

#include "common/device_root.h"
#include "common/formats.h"
#include "common/settings.h"
#include "common/usage.h"
#include "toolbox/tools.h"

namespace toolbox {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr int kBlockSize = 4096;
// Mounts whose size no setting gives: fixed sizes of a typical phone.
constexpr int64_t kDevSize = 1894 * kMiB;
constexpr int64_t kSystemSize = 2560 * kMiB;

void mount_line(const char* name, int64_t size, int64_t used) {
  int64_t free = size > used ? size - used : 0;
  fputs(sim::df_line(name, size, used, free, kBlockSize).c_str(), stdout);
}

// The line of a real mount: false when |host_dir| is no file system of its own.
bool real_line(const char* name, const std::string& host_dir) {
  sim::FsUsage u;
  if (!sim::own_file_system(host_dir) || !sim::fs_usage(host_dir, &u)) return false;
  fputs(sim::df_line(name, u.size, u.used, u.free, kBlockSize).c_str(), stdout);
  return true;
}

}  // namespace

int df_main(int, char**, const std::string& root) {
  sim::Settings s = sim::load_settings(root);
  fputs(sim::df_header().c_str(), stdout);
  auto host = [&](const char* m) { return sim::to_host(root, m); };
  if (!real_line("/dev", host("/dev"))) mount_line("/dev", kDevSize, sim::bytes_under(host("/dev")));
  if (!real_line("/system", host("/system")))
    mount_line("/system", kSystemSize, sim::bytes_under(host("/system")));
  // /data has exactly the configured room left, whatever it holds.
  int64_t data_used = sim::bytes_under(host("/data"));
  if (!real_line("/data", host("/data"))) mount_line("/data", data_used + s.data_free_mb * kMiB, data_used);
  if (!real_line("/logger", host("/logger")))
    mount_line("/logger", s.logger_mb * kMiB, sim::bytes_under(host("/logger")));
  return fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace toolbox
