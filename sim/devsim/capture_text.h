// capture_text.h - the lines a capture service writes.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>

namespace devsim {

// Kernel-like lines: "<6>[   12.345678] subsystem: message".
class KernelText {
 public:
  std::string next(double uptime_seconds);

 private:
  uint64_t n_ = 0;
};

// Main-log-like lines in logcat's threadtime layout.
class MainText {
 public:
  std::string next();

 private:
  uint64_t n_ = 0;
  time_t stamp_second_ = -1;  // localtime is worked out once a second
  struct tm stamp_ = {};
};

}  // namespace devsim
