// paths.h - the fixed device paths privlog works with.
#pragma once

#include <string_view>

namespace paths {

// The private log partition.
constexpr char kLoggerDir[] = "/logger/";
constexpr char kPrivateFlag[] = "/logger/flag";
constexpr char kBootFlag[] = "/logger/boot_flag";

// The controller app's data directory and its exchange files.
constexpr char kControllerDir[] = "/data/data/com.kestronvel.loggerservice/";
constexpr char kAppFlag[] = "/data/data/com.kestronvel.loggerservice/app_flag.txt";
constexpr char kOpsFile[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
constexpr char kResultFile[] = "/data/data/com.kestronvel.loggerservice/result.txt";

// The log copy app's data directory, which receives exported capture files.
constexpr char kLogCopyDir[] = "/data/data/com.kestronvel.logcopyservice/";

// Exists once the device has booted before.
constexpr char kNotFirstRunMarker[] = "/data/system.notfirstrun";

// The kernel's oops log device.
constexpr char kOopsLog[] = "/sys/devices/platform/qemlo_oops/oops_log";

// Capture file tags.
constexpr char kKernelTag[] = "kernlog";
constexpr char kMainTag[] = "mainlog";

// A capture file's name, or a path to one, carries a tag anywhere in it.
inline bool has_capture_tag(std::string_view name) {
  return name.find(kKernelTag) != std::string_view::npos ||
         name.find(kMainTag) != std::string_view::npos;
}

}  // namespace paths
