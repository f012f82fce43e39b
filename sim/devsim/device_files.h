// device_files.h - the simulator's own files in a device root.
#pragma once

#include <string>

#include "common/init_sync.h"

namespace devsim {

constexpr char kEventsFile[] = "/dev/sim/events";      // what init and services did
constexpr char kServicesFile[] = "/dev/sim/services";  // "NAME PID" of running services
constexpr char kLockFile[] = "/dev/sim/partition.lock";
using sim::kPropertiesLog;
constexpr char kPropertiesDir[] = "/dev/properties";
constexpr char kMainLog[] = "/dev/log/main";
constexpr char kLoggerDir[] = "/logger";
constexpr char kControllerDir[] = "/data/data/com.kestronvel.loggerservice";
constexpr char kLogCopyDir[] = "/data/data/com.kestronvel.logcopyservice";
constexpr unsigned kControllerAppUid = 10054;  // u0_a54
constexpr unsigned kLogCopyAppUid = 10055;     // u0_a55
// Where a device's init reads privlog's services (as the platform installs it).
constexpr char kPrivlogRc[] = "/system/etc/init/privlog.rc";

// Appends one line to the events file in one write, so lines of the
// services and of init never mix.
void append_event(const std::string& root, const std::string& line);

// Replaces |host_path| with |text| atomically; false on failure.
bool replace_file(const std::string& host_path, const std::string& text);

// The whole file, or "" when it cannot be read.
std::string read_text(const std::string& host_path);

double time_scale_from_env();

}  // namespace devsim
