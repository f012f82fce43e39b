// monitor.cpp - the size monitor of a running capture.
//
// The current capture files are found once; each poll then costs the two
// opens of those files and one df run (plus one more while the total size
// is still unknown).
#include "capture/monitor.h"

#include <inttypes.h>
#include <stdint.h>

#include <optional>

#include "capture/names.h"
#include "capture/service.h"
#include "files/paths.h"
#include "platform/bounded.h"
#include "platform/platform.h"
#include "probes/capture_files.h"
#include "probes/df_probe.h"
#include "probes/holders.h"

namespace {

constexpr unsigned kSetupPauseSeconds = 2;
constexpr unsigned kPollPauseSeconds = 15;
// Rotation once the two files come within this much of the partition.
constexpr int64_t kRotationMarginMB = 6;
// Ended when a rotation leaves this little free.
constexpr int kAfterRotationExitMB = 1;
// Reclaimed while this little is free.
constexpr int kReclaimAtMB = 5;
// Stands in the log lines for a reading that failed.
constexpr int kUnreadLog = -1;

std::optional<int64_t> size_limit(std::optional<int> totalMB) {
  if (!totalMB) return std::nullopt;
  return (static_cast<int64_t>(*totalMB) - kRotationMarginMB) * (int64_t{1} << 20);
}

// Finds the newest file of |tag| in |dir| into |path|; false when there is
// none, or when its path would not fit.
bool find_current(char (&path)[platform::kPathSize], const char* dir, const char* tag) {
  char name[platform::kPathSize] = {};
  if (findNewestFileName(name, sizeof(name), dir, tag) <= 0) return false;
  return platform::bformat(path, "%s%s", dir, name);
}

// Polls the two files; returns only when no room can be made and capture
// is to be ended.
void poll(const char* kernelPath, const char* mainPath, std::optional<int64_t> limit) {
  for (;;) {
    // A total that could not be read is read again until it is known, and
    // no rotation is made on an unknown limit.
    if (!limit) limit = size_limit(probeLoggerPartitionTotalSize());
    int64_t size = get_file_size(kernelPath) + get_file_size(mainPath);
    std::optional<int> free = probeLoggerPartitionFreeSize();
    platform::logE("totalSize=%" PRId64 ", size=%" PRId64 "\n", limit.value_or(kUnreadLog), size);

    if (limit && size >= *limit) {
      restart_save_log_to_private_service();
      free = probeLoggerPartitionFreeSize();
      if (free && *free <= kAfterRotationExitMB) return;
    }
    // An unreadable free size is not a full partition.
    if (free && *free <= kReclaimAtMB && freeLoggerPartitionSpace() == -1) return;

    platform::logE("startMonitor size=%" PRId64 ", freeSize=%d\n", size, free.value_or(kUnreadLog));
    platform::sleep(kPollPauseSeconds);
  }
}

void watch(const char* dir) {
  std::optional<int> totalMB = probeLoggerPartitionTotalSize();
  platform::sleep(kSetupPauseSeconds);

  char kernelPath[platform::kPathSize] = {};
  char mainPath[platform::kPathSize] = {};
  if (!find_current(kernelPath, dir, paths::kKernelTag)) {
    platform::logE("startMonitor exit , can not find the kernlog file");
    return;
  }
  if (!find_current(mainPath, dir, paths::kMainTag)) {
    platform::logE("startMonitor exit , can not find the mainlog file");
    return;
  }
  platform::logE("startMonitor kernelFileName=%s, mainFileName=%s,\n", kernelPath, mainPath);
  if (get_pid_by_file_name(mainPath) == -1 || get_pid_by_file_name(kernelPath) == -1) {
    platform::logE("startMonitor logger service not start, exit!!");
    return;
  }

  poll(kernelPath, mainPath, size_limit(totalMB));
  platform::logE("startMonitor exit , size is over than 5M, and kill logcat service");
  kill_file_holder(kernelPath);
  kill_file_holder(mainPath);
}

}  // namespace

void startMonitor(const char* dir) {
  watch(dir);
  // Every way out, the setup exits included.
  platform::property_set(names::kSaveLogState, "0");
}
