// boot_decision.cpp - whether private capture runs during this boot.
#include "capture/boot_decision.h"

#include <string.h>

#include <string_view>

#include "capture/monitor.h"
#include "capture/names.h"
#include "capture/service.h"
#include "files/copy.h"
#include "files/flags.h"
#include "files/paths.h"
#include "platform/platform.h"
#include "platform/text_view.h"

namespace {

// |appAsked|: the controller app's request, which holds for this one boot
// and is cleared before the monitor, which may run until the device shuts
// down.
void capture(bool appAsked = false) {
  platform::property_set(names::kSaveLogState, "1");
  DfSnapshot started;
  start_save_log_to_private_service(started);
  if (appAsked) write_app_flag(0);
  startMonitor(paths::kLoggerDir, &started);
}

// No private flag stored: rw.logger asks for capture, on the first boot or
// while the not-first-run marker exists; otherwise the answer is stored.
void decide_by_property(const char* rwLogger) {
  if (find_char(rwLogger, '1') == std::string_view::npos) return;
  platform::logE("isFirstBoot\n");
  int firstBoot = isFirstBoot();
  platform::logE("isFirstBoot=%d\n", firstBoot);
  if (firstBoot) {
    write_boot_flag();
    capture();
    return;
  }
  platform::logE("/data/system.notfirstrun 1");
  // The marker is tested for existence only (access F_OK): whatever stands
  // there, a directory too, counts; a dangling link does not.  Taking an
  // odd file for a missing marker would write flag 0 and rw.logger=0 and
  // so turn capture off for every later boot.
  if (platform::exists(paths::kNotFirstRunMarker)) {
    capture();
    return;
  }
  platform::logE("/data/system.notfirstrun 123");
  write_flag(0);
  platform::property_set(names::kRwLogger, "0");
}

}  // namespace

void handlerPrivateLog() {
  platform::logE("handlerPrivateLog");
  // Copies cut short by a crash or a power cut in the last boot leave
  // their temporaries in the log copy app's directory: they go now, not
  // only at the next export or reclamation.
  remove_dead_copies(paths::kLogCopyDir);
  int privateFlag = read_private_flag();
  int appFlag = read_app_flag();
  char saveLogState[platform::kPropValueMax];
  char rwLogger[platform::kPropValueMax];
  platform::property_get(names::kSaveLogState, saveLogState, names::kPropertyDefault);
  platform::property_get(names::kRwLogger, rwLogger, names::kPropertyDefault);
  platform::logE("handlerPrivateLog private_flag=%d, app_flag=%d, save_log_flag=%s, save_log_state=%s\n",
                 privateFlag, appFlag, rwLogger, saveLogState);

  if (appFlag == 1) {
    capture(true);
  } else if (privateFlag == 0) {
    platform::property_set(names::kSaveLogState, "0");
  } else if (privateFlag == 1) {
    capture();
  } else {
    decide_by_property(rwLogger);
  }
}
