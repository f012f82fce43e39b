// dispatch.cpp - entry and request dispatch.
#include "entry/dispatch.h"

#include <stdint.h>
#include <string.h>
#include <unistd.h>

#include "capture/boot_decision.h"
#include "capture/service.h"
#include "entry/ops.h"
#include "entry/size_reply.h"
#include "export/export.h"
#include "files/app_owner.h"
#include "files/controller_app.h"
#include "files/flags.h"
#include "files/paths.h"
#include "files/presence.h"
#include "platform/direct_calls.h"
#include "platform/platform.h"
#include "platform/text_view.h"

namespace {

constexpr int kExitStatus = 1;
constexpr char kPrivateMode[] = "private";
constexpr char kUsage[] = "usage: privlog [private]\n";

// The flag's own bytes, and never more than one integer of them: a flag
// file grown to any size must not fill result.txt and /data with it.
void reply_flag(ControllerApp& app) { app.reply_flag(); }
void flag_on(ControllerApp&) { write_flag(1); }
void flag_off(ControllerApp&) { write_flag(0); }
void export_logs(ControllerApp&) { export_all_logs(); }
void stop_capture(ControllerApp&) { stop_save_log_to_private_service(); }

// Only the first set bit is served, in this order (not the bits' order).
struct Op {
  int32_t bit;
  void (*run)(ControllerApp& app);
};
constexpr Op kOps[] = {
    {OPS_FLAG_ON, flag_on},
    {OPS_FLAG_OFF, flag_off},
    {OPS_EXPORT_LOGS, export_logs},
    {OPS_GET_FLAG, reply_flag},
    {OPS_GET_FREE_SIZE, report_free_size},
    {OPS_STOP_CAPTURE, stop_capture},
    {OPS_GET_TOTAL_SIZE, report_total_size},
};

}  // namespace

void handlerOps() {
  // One child as the controller app's user for the run's word and reply.
  ControllerApp app;
  int32_t ops = app.read_ops();
  platform::logE("handlerOps ops=%d\n", ops);
  for (const Op& op : kOps) {
    if (ops & op.bit) {
      op.run(app);
      break;
    }
  }
  app.clear_ops();
}

int privlog_main(int argc, char** argv) {
  // The tools privlog starts get no capability; SETUID and SETGID stay
  // for the children that become an app's user.
  clear_ambient_capabilities();
  platform::logE("loggger");
  if (int err = platform::access_error(paths::kLoggerDir)) {
    // Without the partition no mode runs; a pending request is dropped.
    // Only a read error is worth a line: a phone without it is normal.
    if (!means_absent(err)) platform::logE("privlog access %s failed: %s\n", paths::kLoggerDir, strerror(err));
    if (platform::exists(paths::kLogCopyDir)) clear_ops();
    return kExitStatus;
  }
  if (argc == 2 && same_text(argv[1], kPrivateMode)) {
    handlerPrivateLog();
  } else if (argc == 1) {
    handlerOps();
  } else {
    // Written as it is: formatting it would cost a stdio import.
    ssize_t ignored = platform::direct_write(STDERR_FILENO, kUsage, sizeof(kUsage) - 1);
    (void)ignored;
  }
  return kExitStatus;
}
