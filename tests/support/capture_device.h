// capture_device.h - a device sandbox set up for boot-time capture runs.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/device_tools.h"
#include "support/sandbox.h"

namespace testing_support {

// A sandbox with the device tools and the private flag 1, so that a
// "private" run starts capture and enters the monitor.
struct CaptureDevice {
  Sandbox dev;
  DeviceTools tools{dev};

  CaptureDevice();
  // The boot-time run with pauses shrunk; a run that does not end within
  // a minute is killed (status 124) instead of hanging the suite.
  Sandbox::Result boot() const;
  // Creates a capture file of |size| bytes (sparse) under /logger/.
  void capture_file(const std::string& name, long long size = 0, const std::string& bytes = "") const;
};

// Lines that begin with |prefix|.
int count_prefix(const std::vector<std::string>& lines, const std::string& prefix);
// Lines equal to |line|.
int count_line(const std::vector<std::string>& lines, const std::string& line);
// Waits (bounded) until the process is gone; true when it is.
bool wait_gone(pid_t pid);

// The property writes of a start of capture.
extern const std::vector<std::string> kStartWrites;

}  // namespace testing_support
