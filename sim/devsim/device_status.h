// device_status.h - what the device shows of itself: partition use,
// capture files, services, properties and what privlog has done.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace devsim {

// What privlog did, counted from the property log and the device log.
struct Counters {
  int rotations = 0;     // ctl.stop of logger_kernel not part of a stop request
  int stops = 0;         // stop requests (ctl.stop of logger_private)
  int reclaimed = 0;     // capture files taken by reclamation
  int exported = 0;      // capture files handled by an export
  int unarchived = 0;    // reclaimed although their archive copy failed
  bool monitor_ended = false;
  void feed_property(const std::string& line);
  void feed_log(const std::string& line);

 private:
  bool after_private_stop_ = false;
};

struct CaptureFile {
  std::string name;
  int64_t size = 0;
  std::vector<pid_t> holders;
};

struct DeviceStatus {
  int64_t capacity = 0;  // bytes
  int64_t used = 0;
  std::vector<CaptureFile> files;  // in ls order
  std::vector<std::pair<std::string, pid_t>> services;  // running ones
  Counters counters;
};

// Partition, files (with holders when asked) and properties; services and
// counters are the caller's.
DeviceStatus read_device(const std::string& root, bool with_holders);
// Services init recorded as running whose process still exists.
std::vector<std::pair<std::string, pid_t>> read_services(const std::string& root);
void write_services(const std::string& root, const std::vector<std::pair<std::string, pid_t>>& s);

// Whether a capture service runs.
bool capture_on(const DeviceStatus& s);
// One line: partition use (as a bar when |bar|), capture on or off,
// rotations, reclamations, capture files, services.
std::string status_line(const DeviceStatus& s, bool bar);

}  // namespace devsim
