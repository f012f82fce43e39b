// day_test.cpp - a simulated day of capture: the boot-time privlog keeps
// capture inside a small partition through many rotations, reclaims each
// rotated pair oldest first and archives it, and is still watching at the
// end.  The log copy app's part is played too: archived copies are taken
// away as they come, so the run needs little disk.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/line_counter.h"
#include "device.h"
#include "partition_watch.h"
#include "support/case_name.h"
#include "support/long_test.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::PartitionWatch;
using simtest::wait_until;

// 1/1000: a device day in 86.4 s; each poll then sleeps 15 ms, well above
// what its df run takes.
constexpr double kScale = 0.001;
// 4 KiB a device second for each service: a 16 MB partition rotates at a
// 10 MB pair, about every 21 device minutes (a box's at 7 MB, every 15).
// The writers keep to the scaled clock, privlog's process starts do not:
// the 6 MB above the limit last 0.75 s of wall time at this rate, and a
// rotation must be over by then, which a loaded machine stretches (at
// twice the rate it ran out).  The sanitized build starts every process
// several times slower, and there a poll alone may take 0.2 s, so it
// writes at half the rate for half the day.
constexpr int kLoggerMB = 16;
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRateKBps = 2;
constexpr double kDeviceSeconds = 12 * 3600;
constexpr int kMinRotations = 8;
#else
constexpr int kRateKBps = 4;
constexpr double kDeviceSeconds = 24 * 3600;
constexpr int kMinRotations = 50;
#endif
constexpr int64_t kMiB = 1024 * 1024;
constexpr double kLimit = 60;  // seconds any one condition may take
constexpr auto kSamplePause = std::chrono::milliseconds(50);
constexpr char kLogCopy[] = "/data/data/com.kestronvel.logcopyservice/";

double seconds_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

bool is_capture_file(const std::string& name) {
  return name.find("kernlog") != std::string::npos || name.find("mainlog") != std::string::npos;
}

// When a capture file was opened, from its name: the simulator's
// TAG_YYYYMMDD-HHMMSS.mmm in local time, or logger_capture.sh's
// YYYYMMDD-HHMMSS_TAG in UTC; -1 when the name has no such time.
double opened_at(const std::string& name) {
  struct tm tm = {};
  int ms = 0;
  if (!name.empty() && name[0] >= '0' && name[0] <= '9') {
    if (sscanf(name.c_str(), "%4d%2d%2d-%2d%2d%2d_", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
               &tm.tm_min, &tm.tm_sec) != 6)
      return -1;
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    return static_cast<double>(timegm(&tm));
  }
  size_t us = name.find('_');
  if (us == std::string::npos ||
      sscanf(name.c_str() + us + 1, "%4d%2d%2d-%2d%2d%2d.%3d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday,
             &tm.tm_hour, &tm.tm_min, &tm.tm_sec, &ms) != 7)
    return -1;
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  tm.tm_isdst = -1;
  return static_cast<double>(mktime(&tm)) + ms / 1000.0;
}

double wall_now() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// The log copy app: takes each archived copy away once its source has left
// the partition (the copy is then complete), noting its name and size.
class LogCopyApp {
 public:
  explicit LogCopyApp(const Device& dev) : dev_(dev) {}
  void collect() {
    std::vector<std::string> on_partition = dev_.capture_files();
    for (const std::string& n : simtest::list_dir(dev_.path(kLogCopy))) {
      if (!is_capture_file(n) || std::count(on_partition.begin(), on_partition.end(), n) > 0) continue;
      std::string path = dev_.path(kLogCopy + n);
      archived_[n] = simtest::file_size(path);
      unlink(path.c_str());
    }
  }
  const std::map<std::string, int64_t>& archived() const { return archived_; }

 private:
  const Device& dev_;
  std::map<std::string, int64_t> archived_;
};

std::vector<std::string> opened_files(const Device& dev) {
  std::vector<std::string> out;
  for (const std::string& e : dev.events()) {
    if (e.rfind("open ", 0) == 0) out.push_back(e.substr(5));
  }
  return out;
}

// Stretches of capture writes that found no room ("full" events): the
// simulator's count on the folder device, ENOSPC in a box.
int full_events(const Device& dev) {
  int n = 0;
  for (const std::string& e : dev.events()) n += e.rfind("full ", 0) == 0 ? 1 : 0;
  return n;
}

// The newest file of each tag (byte order is age order) and its size.
std::map<std::string, std::pair<std::string, int64_t>> newest(const Device& dev) {
  std::map<std::string, std::pair<std::string, int64_t>> out;
  for (const std::string& f : dev.capture_files()) out[Device::is_tag(f, "kernlog") ? "kernlog" : "mainlog"] = {f, 0};
  for (auto& [tag, file] : out) file.second = simtest::file_size(dev.path("/logger/" + file.first));
  return out;
}

// How a run goes on each device.  In a box capture is the device's
// logger_capture.sh, which names its files by the wall clock's second and
// waits a real second when a name is taken, and init's own work, which a
// device does within milliseconds, takes real milliseconds there too: the
// box runs five device hours at 1/150 (a rotation every 4 s, privlog's
// 2 s pause after a start 13 ms).
struct DayRun {
  double scale;
  double device_seconds;
  int min_rotations;
};
DayRun day_run(bool box) {
  if (box) return {1.0 / 150, 5 * 3600, kMinRotations / 4};
  return {kScale, kDeviceSeconds, kMinRotations};
}

class SimulatedDay : public simtest::OnDevice {};

TEST_P(SimulatedDay, CaptureStaysInsideThePartitionThroughEveryRotation) {
  const DayRun run = day_run(box());
  const double kScale = run.scale;
  const double kDeviceSeconds = run.device_seconds;
  const int kMinRotations = run.min_rotations;
  testing_support::long_test_starts("simulated day: %.0f device seconds at a time scale of %g, about %.0f s",
                                     kDeviceSeconds, kScale, kDeviceSeconds * kScale);
  Device dev({"--logger-mb", std::to_string(kLoggerMB), "--rate-kbps", std::to_string(kRateKBps)}, box());
  Boot boot(dev, kScale);
  PartitionWatch watch(dev, kLoggerMB * kMiB);
  LogCopyApp app(dev);
  sim::LineCounter polls(dev.path("/dev/log/main"), "startMonitor size=");
  sim::LineCounter ends(dev.path("/dev/log/main"), "startMonitor exit");
  ASSERT_TRUE(wait_until([&] { return polls.count() > 0; }, kLimit)) << simtest::slurp(dev.path("/dev/log/main"));

  const auto start = std::chrono::steady_clock::now();
  double retention_min = -1, retention_max = 0;
  while (seconds_since(start) < kDeviceSeconds * kScale) {
    watch.sample();
    app.collect();
    // How far back the logs on the partition reach, in device time; from
    // the first reclamation on, when the partition is in its steady state.
    if (!app.archived().empty()) {
      double oldest = wall_now();
      for (const std::string& f : dev.capture_files()) {
        double t = opened_at(f);
        if (t > 0) oldest = std::min(oldest, t);
      }
      double reach = (wall_now() - oldest) / kScale;
      retention_min = retention_min < 0 ? reach : std::min(retention_min, reach);
      retention_max = std::max(retention_max, reach);
    }
    ASSERT_EQ(ends.count(), 0) << "the monitor ended after " << polls.count() << " polls";
    std::this_thread::sleep_for(kSamplePause);
  }
  const double ran = seconds_since(start);

  // At the end: the monitor still polls and capture still grows.
  long polled = polls.count();
  // Within a rotation there may be no file of a tag for a moment.
  auto before = newest(dev);
  EXPECT_TRUE(wait_until([&] { return (before = newest(dev)).size() == 2; }, kLimit));
  EXPECT_TRUE(wait_until([&] { return polls.count() >= polled + 2; }, kLimit)) << "the monitor stopped polling";
  EXPECT_TRUE(wait_until(
      [&] {
        auto now = newest(dev);
        for (const auto& [tag, file] : before) {
          // Grown, or a newer file since a rotation.
          if (!now.count(tag) || now[tag] <= file) return false;
        }
        return true;
      },
      kLimit))
      << "capture stopped growing";
  watch.sample();
  EXPECT_EQ(ends.count(), 0);
  watch.check();

  // Every rotation's old pair went, oldest first (the watch saw no younger
  // file leave first), and every file that went was archived: its copy was
  // complete before it left, so it is collected now at the latest.
  std::vector<std::string> present = dev.capture_files();
  app.collect();
  int rotations = -1, removed = 0;
  for (const std::string& e : dev.events()) rotations += e.rfind("init start logger_kernel", 0) == 0;
  for (const std::string& f : opened_files(dev)) {
    if (std::count(present.begin(), present.end(), f) > 0) continue;
    ++removed;
    auto copy = app.archived().find(f);
    EXPECT_TRUE(copy != app.archived().end() && copy->second > 0) << f << " was not archived";
  }
  EXPECT_GE(rotations, kMinRotations);
  // All but the pair being written and, right after a rotation, the pair
  // before it.
  EXPECT_GE(removed, 2 * rotations - 2);
  EXPECT_EQ(watch.held_deleted(), 0);
  // On the folder device a rotated pair is at least 10 MB of 16, so less
  // than 6 MB is free and the rotation's own start reclaims; the services
  // are stopped by then.  A real file system's df Size lies below a whole
  // MB more than its own blocks take, so there the rotated pair mostly
  // leaves 6 MB free and a later poll reclaims: only the starts that did
  // reclaim are looked at.
  const simtest::RotationReclaims reclaims = simtest::rotation_reclaims(dev);
  if (!box()) EXPECT_GE(reclaims.looked_at, rotations - 1);
  EXPECT_EQ(reclaims.held, 0) << "rotations that reclaimed before init had stopped capture";

  printf("simulated day: %.0f device s in %.1f s; %ld polls, %d rotations, %d files reclaimed, "
         "%zu archived, peak use %.2f of %d MB, logs on the partition reach back %.0f to %.0f device s, "
         "held files deleted: %d, capture writes refused for room: %d, rotations reclaiming while capture was held: %d of %d, "
         "%d samples\n",
         ran / kScale, ran, polls.count(), rotations, removed, app.archived().size(),
         static_cast<double>(watch.peak()) / kMiB, kLoggerMB, retention_min, retention_max,
         watch.held_deleted(), full_events(dev), reclaims.held, reclaims.looked_at, watch.samples());
  EXPECT_EQ(boot.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SimulatedDay, SIMTEST_WHERE, testing_support::CaseName());

}  // namespace
