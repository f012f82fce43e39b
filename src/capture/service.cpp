// service.cpp - starting, stopping and rotating the capture services.
#include "capture/service.h"

#include <optional>

#include "capture/names.h"
#include "platform/platform.h"
#include "probes/df_probe.h"

namespace {

// Space is reclaimed before the start while 5 MB or less is free.
constexpr int kEnoughFreeMB = 6;
constexpr unsigned kRotationPauseSeconds = 2;

}  // namespace

void start_save_log_to_private_service() {
  platform::logE("start_save_log_to_private_service");
  for (;;) {
    std::optional<int> free = probeLoggerPartitionFreeSize();
    platform::logE("start_save_log_to_private_service freeSize=%d", free.value_or(-1));
    // An unreadable size is not a full partition: start without reclaiming.
    if (!free || *free >= kEnoughFreeMB) break;
    // Each 0 means a file really went, so the loop ends with the files.
    if (freeLoggerPartitionSpace() != 0) break;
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

void restart_save_log_to_private_service() {
  // logger_private is not part of a rotation.
  platform::property_set(names::kCtlStop, names::kKernelService);
  platform::property_set(names::kCtlStop, names::kAndroidService);
  platform::property_set(names::kSaveLogState, "0");
  platform::sleep(kRotationPauseSeconds);
  start_save_log_to_private_service();
}
