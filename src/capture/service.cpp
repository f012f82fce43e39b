// service.cpp - starting, stopping and rotating the capture services.
#include "capture/service.h"

#include <cstdint>
#include <optional>

#include "capture/names.h"
#include "platform/platform.h"
#include "probes/df_probe.h"

namespace {

// Space is reclaimed before the start while 5 MB or less is free.
constexpr int kEnoughFreeMB = 6;
constexpr unsigned kRotationPauseSeconds = 2;
// Reclamations before a start at most: whatever the partition holds, the
// services are started within a bounded time.
constexpr int kMaxReclaimPasses = 64;

}  // namespace

void start_save_log_to_private_service(DfSnapshot& df) {
  platform::logE("start_save_log_to_private_service");
  bool madeRoom = true;
  for (int passes = 0;; ++passes) {
    // One df run serves the decision and its pass's archive copies.
    df.retake();
    std::optional<int> free = df.loggerFree();
    platform::logE("start_save_log_to_private_service freeSize=%d", free.value_or(-1));
    // An unreadable size is not a full partition: start without reclaiming.
    if (!free || *free >= kEnoughFreeMB) break;
    // A pass that removed only empty files raised the free size by nothing:
    // something keeps the partition full as fast as files go.  The room a
    // pass made is told by the bytes removed, since df shows no change
    // below a tenth of a megabyte and running writers hide what went.
    if (!madeRoom || passes == kMaxReclaimPasses) break;
    int64_t freed = 0;
    // Each 0 means a file really went, so the loop ends with the files.
    if (freeLoggerPartitionSpace(df, &freed) != 0) break;
    madeRoom = freed > 0;
  }
  platform::property_set(names::kCtlStart, names::kKernelService);
  platform::property_set(names::kCtlStart, names::kAndroidService);
}

void stop_save_log_to_private_service() {
  platform::logE("stop_save_log_to_private_service");
  platform::property_set(names::kCtlStop, names::kPrivateService);
  platform::property_set(names::kCtlStop, names::kKernelService);
  platform::property_set(names::kCtlStop, names::kAndroidService);
  platform::property_set(names::kSaveLogState, "0");
}

void stop_capture_services() {
  platform::property_set(names::kCtlStop, names::kKernelService);
  platform::property_set(names::kCtlStop, names::kAndroidService);
}

void restart_save_log_to_private_service(DfSnapshot& df) {
  // logger_private is not part of a rotation.
  stop_capture_services();
  platform::property_set(names::kSaveLogState, "0");
  platform::sleep(kRotationPauseSeconds);
  start_save_log_to_private_service(df);
}
