// active_files.cpp - the capture files that no deletion may take while
// their services run, whatever lsof shows.
#include "capture/active_files.h"

#include <string.h>

#include <string_view>

#include "capture/names.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/text_view.h"
#include "probes/capture_files.h"
#include "probes/listing.h"

namespace {

constexpr char kStopped[] = "stopped";

bool service_runs(const char* service) {
  char key[platform::kPropKeyMax];
  char value[platform::kPropValueMax];
  if (!platform::bformat(key, "init.svc.%s", service)) return false;
  platform::property_get(key, value, "");
  // Unset: not started since boot.  Every other state but stopped
  // (starting, running, stopping, restarting) may have the file open.
  return value[0] != '\0' && !same_text(value, kStopped);
}

// The capture services, each with how device/logger_capture.sh ends its
// files' names (its NAME argument in the example services); the kernel's
// first, then the two of mainlog, the longer ending first.
struct CaptureService {
  const char* service;
  const char* nameEnd;
};
constexpr CaptureService kServices[] = {
    {names::kKernelService, "_kernlog"},
    {names::kPrivateService, "_private_mainlog"},
    {names::kAndroidService, "_mainlog"},
};
constexpr int kServiceCount = 3;
constexpr int kKernelServices = 1;

bool ends_with(std::string_view text, const char* end) {
  size_t n = strlen(end);
  return text.size() >= n && same_view(std::string_view(text.data() + text.size() - n, n), end);
}

}  // namespace

int running_capture_services(const char* tag) {
  bool kernel = same_text(tag, paths::kKernelTag);
  int n = 0;
  for (int i = kernel ? 0 : kKernelServices; i < (kernel ? kKernelServices : kServiceCount); ++i)
    n += service_runs(kServices[i].service) ? 1 : 0;
  return n;
}

ActiveFiles::ActiveFiles() {
  // Slots: 0 the newest kernlog, 1 and 2 the two newest mainlog (the
  // newest in 1), then one a service by its name.
  bool runs[kServiceCount];
  int wanted[2] = {};
  for (int i = 0; i < kServiceCount; ++i) {
    runs[i] = service_runs(kServices[i].service);
    wanted[i < kKernelServices ? 0 : 1] += runs[i] ? 1 : 0;
  }
  if (wanted[0] + wanted[1] == 0) return;

  Listing ls(paths::kLoggerDir);
  while (std::optional<std::string_view> entry = ls.next()) {
    int tag = ::contains(*entry, paths::kKernelTag) ? 0 : ::contains(*entry, paths::kMainTag) ? 1 : -1;
    if (tag < 0 || wanted[tag] == 0 || !capture_file_entry(paths::kLoggerDir, *entry)) continue;
    // capture_file_entry() took only names whose paths fit.
    char name[platform::kPathSize];
    size_t n = entry->size() < sizeof(name) ? entry->size() : sizeof(name) - 1;
    memcpy(name, entry->data(), n);
    name[n] = '\0';
    if (tag == 0) {
      memcpy(kept_[0], name, sizeof(name));
    } else {
      if (wanted[1] > 1) memcpy(kept_[2], kept_[1], sizeof(name));
      memcpy(kept_[1], name, sizeof(name));
    }
    // The first ending that fits is the service's, "_private_mainlog"
    // before "_mainlog".
    for (int i = 0; i < kServiceCount; ++i) {
      if (!ends_with(*entry, kServices[i].nameEnd)) continue;
      if (runs[i]) memcpy(kept_[kByName + i], name, sizeof(name));
      break;
    }
  }
}

bool ActiveFiles::contains(const char* srcPath) const {
  // Only paths in /logger/ can be one of them.
  constexpr std::string_view dir(paths::kLoggerDir);
  if (!same_view(head(srcPath, dir.size()), dir)) return false;
  const char* name = srcPath + dir.size();
  for (const char* kept : kept_) {
    if (kept[0] != '\0' && same_text(name, kept)) return true;
  }
  return false;
}
