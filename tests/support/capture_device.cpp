// capture_device.cpp - a device sandbox set up for boot-time capture runs.
#include "support/capture_device.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

const std::vector<std::string> kStartWrites{"ctl.start=logger_kernel", "ctl.start=logger_android"};

// The flag is written as the sandbox is built, so it is in place before boot() can start a run.
CaptureDevice::CaptureDevice() { dev.write_int("/logger/flag", 1); }

Sandbox::Result CaptureDevice::boot() const {
  // 15 s polls take 1.5 ms.
  return dev.run_program({"/usr/bin/timeout", "60", PRIVLOG_BIN, "private"},
                         {{"PRIVLOG_TIME_SCALE", "0.0001"}});
}

// The bytes go in first and the size is set afterwards: "abc" with size 1000 reads back as those 3
// bytes and 997 zeros, with no data written for the tail. A size of 0 leaves the file as long as
// its bytes.
void CaptureDevice::capture_file(const std::string& name, long long size,
                                 const std::string& bytes) const {
  std::string device_path = "/logger/" + name;
  dev.write_file(device_path, bytes);
  if (size > 0) EXPECT_EQ(truncate(dev.path(device_path).c_str(), size), 0) << name;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    // On a line shorter than the prefix, compare() looks at the whole line and finds it unequal,
    // so no length check is needed.
    return l.compare(0, prefix.size(), prefix) == 0;
  }));
}

int count_line(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

bool wait_gone(pid_t pid) {
  // 500 looks with 10 ms between them bound the wait at about 5 seconds.
  for (int i = 0; i < 500; ++i) {
    if (process_gone(pid)) return true;
    usleep(10000);
  }
  return false;
}

}  // namespace testing_support
