// active_files.cpp - the capture files that no deletion may take while
// their services run, whatever lsof shows.
#include "capture/active_files.h"

#include <string.h>

#include "capture/names.h"
#include "files/paths.h"
#include "platform/bounded.h"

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

}  // namespace

int running_capture_services(const char* tag) {
  if (strcmp(tag, paths::kKernelTag) == 0) return service_runs(names::kKernelService) ? 1 : 0;
  return (service_runs(names::kAndroidService) ? 1 : 0) +
         (service_runs(names::kPrivateService) ? 1 : 0);
}

ActiveFiles::ActiveFiles() {
  kernel_.wanted = running_capture_services(paths::kKernelTag);
  main_.wanted = running_capture_services(paths::kMainTag);
  if (kernel_.wanted == 0 && main_.wanted == 0) return;
  findLastFileNames(paths::kLoggerDir, kernel_, main_);
}

bool ActiveFiles::contains(const char* srcPath) const {
  // Only paths in /logger/ can be one of them.
  size_t dir = strlen(paths::kLoggerDir);
  if (strncmp(srcPath, paths::kLoggerDir, dir) != 0) return false;
  const char* name = srcPath + dir;
  for (const LastFileNames* last : {&kernel_, &main_}) {
    for (const char* kept : last->names) {
      if (kept[0] != '\0' && strcmp(name, kept) == 0) return true;
    }
  }
  return false;
}
