// active_files.cpp - the capture files that no deletion may take while
// their services run, whatever lsof shows.
#include "capture/active_files.h"

#include <string.h>

#include "capture/names.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "probes/capture_files.h"

namespace {

constexpr char kStopped[] = "stopped";

bool service_runs(const char* service) {
  char key[platform::kPropKeyMax] = {};
  char value[platform::kPropValueMax] = {};
  if (!platform::bformat(key, "init.svc.%s", service)) return false;
  platform::property_get(key, value, "");
  // Unset: not started since boot.  Every other state but stopped
  // (starting, running, stopping, restarting) may have the file open.
  return value[0] != '\0' && strcmp(value, kStopped) != 0;
}

// |name| in /logger/ into |path|; empty when there is none.
void partition_path(char (&path)[platform::kPathSize], const char* name) {
  if (name[0] == '\0' || !platform::bformat(path, "%s%s", paths::kLoggerDir, name)) path[0] = '\0';
}

}  // namespace

bool capture_service_runs(const char* tag) {
  if (strcmp(tag, paths::kKernelTag) == 0) return service_runs(names::kKernelService);
  return service_runs(names::kAndroidService) || service_runs(names::kPrivateService);
}

ActiveFiles::ActiveFiles() {
  bool kernel = capture_service_runs(paths::kKernelTag);
  bool main = capture_service_runs(paths::kMainTag);
  if (!kernel && !main) return;
  char kernelName[platform::kPathSize] = {};
  char mainName[platform::kPathSize] = {};
  findLastFileNames(paths::kLoggerDir, kernel ? kernelName : nullptr, main ? mainName : nullptr);
  partition_path(kernel_, kernelName);
  partition_path(main_, mainName);
}

bool ActiveFiles::contains(const char* srcPath) const {
  return (kernel_[0] != '\0' && strcmp(srcPath, kernel_) == 0) ||
         (main_[0] != '\0' && strcmp(srcPath, main_) == 0);
}
