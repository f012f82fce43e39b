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

// The newest file of |tag| into |path| when a service of the tag runs.
void find_active(char (&path)[platform::kPathSize], const char* tag) {
  char name[platform::kPathSize] = {};
  if (!capture_service_runs(tag) ||
      findLastFileName(name, sizeof(name), paths::kLoggerDir, tag) <= 0 ||
      !platform::bformat(path, "%s%s", paths::kLoggerDir, name)) {
    path[0] = '\0';
  }
}

}  // namespace

bool capture_service_runs(const char* tag) {
  if (strcmp(tag, paths::kKernelTag) == 0) return service_runs(names::kKernelService);
  return service_runs(names::kAndroidService) || service_runs(names::kPrivateService);
}

ActiveFiles::ActiveFiles() {
  find_active(kernel_, paths::kKernelTag);
  find_active(main_, paths::kMainTag);
}

bool ActiveFiles::contains(const char* srcPath) const {
  return (kernel_[0] != '\0' && strcmp(srcPath, kernel_) == 0) ||
         (main_[0] != '\0' && strcmp(srcPath, main_) == 0);
}
