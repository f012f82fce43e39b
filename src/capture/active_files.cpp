// active_files.cpp - the capture files that no deletion may take while
// their services run, whatever lsof shows.
#include "capture/active_files.h"

#include <string.h>

#include <string_view>

#include "capture/names.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "probes/capture_files.h"
#include "probes/listing.h"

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

// The capture services and how device/logger_capture.sh ends their files'
// names (its NAME argument in the example services).
struct CaptureService {
  const char* service;
  const char* tag;
  std::string_view nameEnd;
};
constexpr CaptureService kServices[] = {
    {names::kKernelService, paths::kKernelTag, "_kernlog"},
    {names::kAndroidService, paths::kMainTag, "_mainlog"},
    {names::kPrivateService, paths::kMainTag, "_private_mainlog"},
};
constexpr int kServiceCount = sizeof(kServices) / sizeof(kServices[0]);
// The most services of one tag: logger_android and logger_private.
constexpr int kMaxPerTag = 2;

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// The service whose files' names end as |entry| does, the longest ending
// winning ("_private_mainlog" over "_mainlog"); -1 for none.
int service_of(std::string_view entry) {
  int found = -1;
  for (int i = 0; i < kServiceCount; ++i) {
    if (ends_with(entry, kServices[i].nameEnd) &&
        (found < 0 || kServices[i].nameEnd.size() > kServices[found].nameEnd.size()))
      found = i;
  }
  return found;
}

// The newest |wanted| names of one tag, newest first.
struct Newest {
  int wanted = 0;
  char names[kMaxPerTag][platform::kPathSize] = {};

  void add(std::string_view entry) {
    int n = wanted < kMaxPerTag ? wanted : kMaxPerTag;
    if (n <= 0) return;
    for (int i = n - 1; i > 0; --i) memcpy(names[i], names[i - 1], sizeof(names[i]));
    set(names[0], entry);
  }
  static void set(char (&name)[platform::kPathSize], std::string_view entry) {
    // capture_file_entry() took only names whose paths fit.
    size_t n = entry.size() < sizeof(name) - 1 ? entry.size() : sizeof(name) - 1;
    memcpy(name, entry.data(), n);
    name[n] = '\0';
  }
};

}  // namespace

int running_capture_services(const char* tag) {
  int n = 0;
  for (const CaptureService& s : kServices) {
    if (strcmp(s.tag, tag) == 0 && service_runs(s.service)) ++n;
  }
  return n;
}

ActiveFiles::ActiveFiles() {
  bool runs[kServiceCount] = {};
  Newest kernel, main;
  for (int i = 0; i < kServiceCount; ++i) {
    runs[i] = service_runs(kServices[i].service);
    if (!runs[i]) continue;
    Newest& tag = strcmp(kServices[i].tag, paths::kKernelTag) == 0 ? kernel : main;
    ++tag.wanted;
  }
  if (kernel.wanted == 0 && main.wanted == 0) return;

  char byService[kServiceCount][platform::kPathSize] = {};
  Listing ls(paths::kLoggerDir);
  while (std::optional<std::string_view> entry = ls.next()) {
    Newest* tag = entry->find(paths::kKernelTag) != std::string_view::npos ? &kernel
                  : entry->find(paths::kMainTag) != std::string_view::npos ? &main
                                                                            : nullptr;
    if (!tag || tag->wanted == 0 || !capture_file_entry(paths::kLoggerDir, *entry)) continue;
    tag->add(*entry);
    int service = service_of(*entry);
    if (service >= 0 && runs[service]) Newest::set(byService[service], *entry);
  }

  int k = 0;
  auto keep = [&](const char* name) {
    if (name[0] != '\0' && k < kMaxKept) memcpy(kept_[k++], name, platform::kPathSize);
  };
  for (const auto& name : kernel.names) keep(name);
  for (const auto& name : main.names) keep(name);
  for (const auto& name : byService) keep(name);
}

bool ActiveFiles::contains(const char* srcPath) const {
  // Only paths in /logger/ can be one of them.
  size_t dir = strlen(paths::kLoggerDir);
  if (strncmp(srcPath, paths::kLoggerDir, dir) != 0) return false;
  const char* name = srcPath + dir;
  for (const char* kept : kept_) {
    if (kept[0] != '\0' && strcmp(name, kept) == 0) return true;
  }
  return false;
}
