// names.h - the properties and init services that capture control drives.
#pragma once

#include <stddef.h>

namespace names {

// init's service control.
constexpr char kCtlStart[] = "ctl.start";
constexpr char kCtlStop[] = "ctl.stop";

// The capture services defined in init's configuration.
constexpr char kKernelService[] = "logger_kernel";
constexpr char kAndroidService[] = "logger_android";
constexpr char kPrivateService[] = "logger_private";

// "1" just before the boot-time decision starts capture, "0" on every stop,
// rotation and end of the monitor.
constexpr char kSaveLogState[] = "save_log_state";
// Set outside privlog; a value containing '1' asks for capture while no
// private flag is stored.
constexpr char kRwLogger[] = "rw.logger";
constexpr char kPropertyDefault[] = "0";

}  // namespace names
