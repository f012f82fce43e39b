// paths.h - the fixed device paths privlog works with.
#pragma once

#include <string_view>

#include "platform/text_view.h"

namespace paths {

// Each name is inline: one copy in the binary, not one per file that
// uses it.

// The private log partition.
inline constexpr char kLoggerDir[] = "/logger/";
inline constexpr char kPrivateFlag[] = "/logger/flag";
inline constexpr char kBootFlag[] = "/logger/boot_flag";

// The controller app's data directory and its exchange files.
inline constexpr char kControllerDir[] = "/data/data/com.kestronvel.loggerservice/";
inline constexpr char kAppFlag[] = "/data/data/com.kestronvel.loggerservice/app_flag.txt";
inline constexpr char kOpsFile[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
inline constexpr char kResultFile[] = "/data/data/com.kestronvel.loggerservice/result.txt";

// The log copy app's data directory, which receives exported capture files.
inline constexpr char kLogCopyDir[] = "/data/data/com.kestronvel.logcopyservice/";

// Exists once the device has booted before.
inline constexpr char kNotFirstRunMarker[] = "/data/system.notfirstrun";

// The kernel's oops log device.
inline constexpr char kOopsLog[] = "/sys/devices/platform/qemlo_oops/oops_log";

// Capture file tags.
inline constexpr char kKernelTag[] = "kernlog";
inline constexpr char kMainTag[] = "mainlog";

// A capture file's name, or a path to one, carries a tag anywhere in it.
inline bool has_capture_tag(std::string_view name) {
  return contains(name, kKernelTag) || contains(name, kMainTag);
}

}  // namespace paths
