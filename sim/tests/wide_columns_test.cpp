// wide_columns_test.cpp - privlog in a box with the device's toybox lsof,
// whose columns widen with the values: capture writers whose command name
// is longer than lsof's 9 characters and pids of 5, 6 and 7 digits.  A
// held older file must survive export and reclamation, and the monitor
// must end the writers and no other process.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/box.h"
#include "common/file.h"
#include "device.h"
#include "support/case_name.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::wait_until;

constexpr double kScale = 0.02;
constexpr double kLimit = 60;
constexpr int64_t kMiB = 1024 * 1024;
constexpr uid_t kLogUid = 1007;
// Longer than lsof's COMMAND column, at most the kernel's 15.
constexpr char kWriterName[] = "logcat_private";
constexpr char kReaderName[] = "logreader_tail1";
// A descriptor lsof shows as 10000r, 6 characters in a column of 5 (within
// the usual hard limit of open files).
constexpr int kManyFds = 10000;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

int count_messages(const Device& dev, const std::string& part) {
  int n = 0;
  for (const std::string& m : dev.log_messages()) n += contains(m, part) ? 1 : 0;
  return n;
}

bool has_event(const Device& dev, const std::string& prefix) {
  for (const std::string& e : dev.events()) {
    if (e.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The pid the box gave a service when init started it, from the events.
long started_pid(const Device& dev, const std::string& service) {
  long pid = 0;
  for (const std::string& e : dev.events()) {
    std::string head = "init start " + service + " ";
    if (e.rfind(head, 0) == 0) pid = atol(e.c_str() + head.size());
  }
  return pid;
}

// A device in a box whose writers carry a long command name.
void long_writer_names(const Device& dev) {
  std::string settings = dev.path("/dev/sim/settings");
  simtest::spit(settings, simtest::slurp(settings) + "logcat_name=" + kWriterName + "\n");
}

// A process in the box, of the log user, named |name|, holding the device
// file |device_path| open as descriptor |fd| until the box ends; its pid
// as the box numbers it.  A process with many descriptors widens lsof's FD
// column too.
long hold_in_box(const Device& dev, const std::string& device_path, const char* name, int fd = 3) {
  pid_t box = sim::running_box(dev.root());
  if (box <= 0) return -1;
  int fds[2];
  if (pipe(fds) != 0) return -1;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string ns = "/proc/" + std::to_string(box) + "/ns/";
    int mnt = open((ns + "mnt").c_str(), O_RDONLY);
    int pids = open((ns + "pid").c_str(), O_RDONLY);
    if (mnt < 0 || pids < 0 || setns(pids, CLONE_NEWPID) != 0 || setns(mnt, CLONE_NEWNS) != 0) _exit(1);
    // Only a child enters the box's pids; this one leaves it to the
    // box's init.
    if (fork() != 0) _exit(0);
    struct rlimit files;
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_max <= static_cast<rlim_t>(fd)) _exit(1);
    files.rlim_cur = files.rlim_max;
    if (setrlimit(RLIMIT_NOFILE, &files) != 0) _exit(1);
    gid_t gid = kLogUid;
    if (setgroups(1, &gid) != 0 || setresgid(gid, gid, gid) != 0 || setresuid(kLogUid, kLogUid, kLogUid) != 0)
      _exit(1);
    // As a program of the log user started by exec: its /proc is its own.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    prctl(PR_SET_NAME, name, 0, 0, 0);
    int opened = open(device_path.c_str(), O_RDONLY | O_CLOEXEC);
    long self = opened >= 0 && dup2(opened, fd) == fd ? static_cast<long>(getpid()) : -1;
    if (opened != fd) close(opened);
    if (write(fds[1], &self, sizeof(self)) != sizeof(self)) _exit(1);
    close(fds[1]);
    for (;;) pause();
  }
  close(fds[1]);
  long pid = -1;
  if (read(fds[0], &pid, sizeof(pid)) != sizeof(pid)) pid = -1;
  close(fds[0]);
  waitpid(child, nullptr, 0);
  return pid;
}

// Alive in the box (its init reaps what ends there).
bool alive_in_box(const Device& dev, long pid) {
  std::string stat = simtest::slurp(dev.path("/proc/" + std::to_string(pid) + "/stat"));
  size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close + 1, 3, " Z ") != 0;
}

std::string digits(long pid) { return std::to_string(std::to_string(pid).size()); }

class WideColumns : public ::testing::Test {
 protected:
  void SetUp() override { SIMTEST_BOX_SUITE(); }
};

// An older file held by a reader survives the export and the reclamation
// of a rotation; the free older files go.
TEST_F(WideColumns, HeldOlderFileIsKeptByExportAndReclamation) {
  Device dev({"--logger-mb", "24", "--rate-kbps", "4"}, true);
  long_writer_names(dev);
  const std::string held = dev.capture_name("kernlog", "20000101-000000");
  const std::string free_kernel = dev.capture_name("kernlog", "20000101-000001");
  const std::string free_main = dev.capture_name("mainlog", "20000101-000000");
  for (const std::string& f : {held, free_kernel, free_main}) simtest::spit(dev.path("/logger/" + f), "old\n");
  Boot boot(dev, kScale, 1000000);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > 0; }, kLimit))
      << simtest::slurp(dev.path("/dev/log/main"));
  long reader = hold_in_box(dev, "/logger/" + held, kReaderName, kManyFds);
  ASSERT_GE(reader, 1000000) << "the box's pids start past its base";

  simtest::Outcome r = dev.devsim({"request", dev.root(), "export"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> left = dev.capture_files();
  EXPECT_EQ(std::count(left.begin(), left.end(), held), 1) << "the held file stays";
  EXPECT_EQ(std::count(left.begin(), left.end(), free_kernel), 0);
  EXPECT_EQ(std::count(left.begin(), left.end(), free_main), 0);

  // A rotation: the current kernel file made to pass the limit (sparse,
  // as ls counts it); its reclamation takes the rotated pair, not the
  // held file.
  std::string kernel;
  for (const std::string& f : dev.capture_files()) {
    if (Device::is_tag(f, "kernlog")) kernel = f;
  }
  ASSERT_NE(kernel, held);
  int reclaims = count_messages(dev, "freeLoggerPartitionSpace name=");
  ASSERT_EQ(truncate(dev.path("/logger/" + kernel).c_str(), 20 * kMiB), 0);
  ASSERT_TRUE(wait_until([&] {
    return simtest::file_size(dev.path("/logger/" + kernel)) < 0 &&
           count_messages(dev, "freeLoggerPartitionSpace name=") > reclaims;
  }, kLimit)) << simtest::slurp(dev.path("/dev/log/main"));
  EXPECT_GE(simtest::file_size(dev.path("/logger/" + held)), 0) << "the held file survives the rotation";
  EXPECT_TRUE(alive_in_box(dev, reader));
  EXPECT_FALSE(has_event(dev, "lost ")) << "no file a writer held was deleted";
  EXPECT_EQ(count_messages(dev, "startMonitor exit"), 0);
}

// The monitor, finding nothing to reclaim, ends capture: it kills the two
// writers, whatever the width of their pids, and no other process.
TEST_F(WideColumns, MonitorEndsExactlyTheWriters) {
  for (long base : {10000L, 100000L, 1000000L}) {
    Device dev({"--logger-mb", "24", "--rate-kbps", "48"}, true);
    long_writer_names(dev);
    // Room taken by what is no capture file: the partition runs out
    // before the current files come near the size limit.
    ASSERT_EQ(mkdir(dev.path("/logger/lost+found").c_str(), 0700), 0);
    simtest::spit(dev.path("/logger/lost+found/blob"), std::string(8 * kMiB, 'x'));
    simtest::spit(dev.path("/logger/notes.txt"), "not a capture file\n");
    Boot boot(dev, kScale, base);
    ASSERT_TRUE(wait_until([&] { return started_pid(dev, "logger_android") > 0; }, kLimit))
        << simtest::slurp(dev.path("/dev/sim/events"));
    long bystander = hold_in_box(dev, "/logger/notes.txt", kReaderName);
    ASSERT_GT(bystander, base);
    ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor exit") > 0; }, kLimit))
        << simtest::slurp(dev.path("/dev/log/main"));
    EXPECT_TRUE(wait_until([&] {
      return has_event(dev, "init exit logger_kernel signal 9") && has_event(dev, "init exit logger_android signal 9");
    }, kLimit)) << digits(started_pid(dev, "logger_kernel")) << "-digit pids: "
                << simtest::slurp(dev.path("/dev/sim/events"));
    EXPECT_TRUE(alive_in_box(dev, bystander)) << "only the writers are signalled";
  }
}

}  // namespace
