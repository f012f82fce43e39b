// device.h - a simulated device in a temporary folder, for the tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace simtest {

struct Outcome {
  int status = -1;  // exit status, -1 when it did not exit normally
  std::string out, err;
};
// Runs argv with extra environment entries, waits, captures the output.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

std::string bin(const std::string& name);  // build/bin/NAME
std::string slurp(const std::string& path);
std::vector<std::string> lines(const std::string& text);
void spit(const std::string& path, const std::string& bytes);
int64_t file_size(const std::string& path);  // -1 when missing
std::vector<std::string> list_dir(const std::string& path);  // sorted, no dot names

// Why this machine cannot boot a device in a box, or "" when it can (root,
// loop devices, ext4, the device toybox's source archive).
std::string box_missing();

// Where a box cannot be made, a test of a box says so and is skipped; on CI
// (CI=true) it fails instead, since there the box is part of the suite.
#define SIMTEST_NEEDS_BOX()                                       \
  do {                                                            \
    std::string why_no_box_ = ::simtest::box_missing();           \
    if (!why_no_box_.empty()) {                                   \
      if (::simtest::on_ci()) FAIL() << "no box: " << why_no_box_; \
      GTEST_SKIP() << "no box: " << why_no_box_;                  \
    }                                                             \
  } while (0)
bool on_ci();

// A suite that runs only in a box, and like the box cases of SIMTEST_WHERE
// only in the plain build: the sanitized programs of a box would write
// their reports outside it.
#if defined(__SANITIZE_ADDRESS__)
#define SIMTEST_BOX_SUITE() GTEST_SKIP() << "the box runs in the plain build"
#else
#define SIMTEST_BOX_SUITE() SIMTEST_NEEDS_BOX()
#endif

// How a device of a test boots: on the folder device, or in a box on ext4
// with toybox's tools.
struct Where {
  const char* name;
  bool box;
};
using testing_support::operator<<;  // cases print as their names

// The places a suite of them runs: the box only in the plain build (the
// sanitized one runs the folder device; its programs' reports are written
// outside any box).
#if defined(__SANITIZE_ADDRESS__)
#define SIMTEST_WHERE ::testing::Values(::simtest::Where{"folder", false})
#else
#define SIMTEST_WHERE \
  ::testing::Values(::simtest::Where{"folder", false}, ::simtest::Where{"box", true})
#endif

// A suite run on each of SIMTEST_WHERE.
class OnDevice : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    if (GetParam().box) SIMTEST_NEEDS_BOX();
  }
  bool box() const { return GetParam().box; }
};

// A device made by privlog-devsim create in a fresh temporary folder,
// removed with everything in it on destruction.  A device for a box has
// toybox's tools; while its box runs, its paths are the box's.
class Device {
 public:
  explicit Device(const std::vector<std::string>& create_options = {}, bool box = false);
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  const std::string& root() const { return root_; }
  bool box() const { return box_; }
  // The device path as seen from here: in the running box, or the folder
  // (before a box boots, the seed it starts from).
  std::string path(const std::string& device_path) const;
  // The /proc that lists the device's processes, and the partition as
  // their descriptors name it.
  std::string proc_dir() const;
  std::string partition_prefix() const;
  // The partition's use: the file system's own in a box, else the bytes
  // of its files.
  int64_t partition_used() const;
  // A tool of the device's system/bin run in the device.
  Outcome tool(const std::vector<std::string>& argv) const;
  Outcome devsim(const std::vector<std::string>& args) const;
  std::vector<std::string> capture_files() const;  // in byte order
  // A capture file's name as this device's services name theirs, for a
  // file of |tag| started at |stamp| (YYYYMMDD-HHMMSS): the simulator's
  // TAG_STAMP.000, or in a box logger_capture.sh's STAMP_TAG.
  std::string capture_name(const std::string& tag, const std::string& stamp) const;
  static bool is_tag(const std::string& name, const std::string& tag) {
    return name.find(tag) != std::string::npos;
  }
  std::vector<std::string> log_messages() const;
  std::vector<std::string> property_log() const;
  std::vector<std::string> events() const;

 private:
  std::string parent_, root_;
  bool box_ = false;
};

// privlog-devsim boot running in the background until stopped.
class Boot {
 public:
  // In a box for a device made for one: waits until the box runs, whose
  // pids start past |pid_base|.
  Boot(const Device& dev, double time_scale, long pid_base = 0);
  ~Boot();
  Boot(const Boot&) = delete;
  Boot& operator=(const Boot&) = delete;
  // SIGTERM, then waits; the exit status.
  int stop();
  // Sends |sig| and no more (stop() or running() reap it).
  void signal(int sig);
  // |sig| (SIGKILL: a boot that crashed), then waits.
  void end_with(int sig);
  bool running();
  const std::string& output();

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string out_path_, out_;
};

// Polls |cond| every few milliseconds for up to |seconds|.
bool wait_until(const std::function<bool()>& cond, double seconds);

}  // namespace simtest
