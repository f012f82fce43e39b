// device.h - a simulated device for one benchmark, and processes that hold
// its capture files open as the capture services do.
#pragma once

#include <stdint.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "files/paths.h"

namespace bench {

class Device {
 public:
  // Lays out a device with `privlog-devsim create` and these options in a
  // fresh temporary folder; ok() is false when that failed.
  explicit Device(const std::vector<std::string>& create_options = {});
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool ok() const { return ok_; }
  const std::string& root() const { return root_; }
  // Host path of a device path.
  std::string host(const std::string& device_path) const { return root_ + device_path; }

  bool write_file(const std::string& device_path, const std::string& bytes) const;
  bool write_int(const std::string& device_path, int32_t value) const;
  // The environment privlog runs in on this device.
  std::vector<std::string> privlog_env(const std::string& time_scale = "") const;
  // The environment of a command run by the device's own shell, as
  // privlog's shell commands see it (PATH on the device's tools).
  std::vector<std::string> shell_env() const;
  // Lines of the device log that contain |text|.
  size_t count_log(const std::string& text) const;

 private:
  std::string root_;
  bool ok_ = false;
};

// A process that holds a file open until destroyed.
class Holder {
 public:
  explicit Holder(const std::string& host_path);
  ~Holder();
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool ok() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// The device paths this benchmark works with are the command's own.
using paths::kLoggerDir;
using paths::kLogCopyDir;
using paths::kOpsFile;
using paths::kResultFile;
using paths::kPrivateFlag;
// The sandbox's device log.
constexpr char kDeviceLog[] = "/dev/log/main";

}  // namespace bench
