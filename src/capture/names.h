// names.h - the properties and init services that capture control drives.
#pragma once

#include <stddef.h>

namespace names {

// Each name is inline: one copy in the binary, not one per file that
// uses it.

// init's service control.
inline constexpr char kCtlStart[] = "ctl.start";
inline constexpr char kCtlStop[] = "ctl.stop";

// The capture services defined in init's configuration.
inline constexpr char kKernelService[] = "logger_kernel";
inline constexpr char kAndroidService[] = "logger_android";
inline constexpr char kPrivateService[] = "logger_private";

// "1" just before the boot-time decision starts capture, "0" on every stop,
// rotation and end of the monitor.
inline constexpr char kSaveLogState[] = "save_log_state";
// Set outside privlog; a value containing '1' asks for capture while no
// private flag is stored.
inline constexpr char kRwLogger[] = "rw.logger";
inline constexpr char kPropertyDefault[] = "0";

}  // namespace names
