// e2e_test.cpp - privlog on a simulated device: init, real capture
// processes, the device tools, and requests posted as the controller app
// posts them.  Waits are on conditions with generous limits, never on speed.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/usage.h"
#include "device.h"
#include "partition_watch.h"
#include "support/case_name.h"
#include "support/long_test.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::PartitionWatch;
using simtest::wait_until;

constexpr double kScale = 0.02;   // a 15 s poll in 0.3 s
constexpr double kLimit = 60;     // seconds any one condition may take
constexpr char kLogCopy[] = "/data/data/com.kestronvel.logcopyservice/";
constexpr int64_t kMiB = 1024 * 1024;

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

bool has_event(const Device& dev, const std::string& prefix) {
  for (const std::string& e : dev.events()) {
    if (e.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

int count_messages(const Device& dev, const std::string& part) {
  int n = 0;
  for (const std::string& m : dev.log_messages()) n += contains(m, part) ? 1 : 0;
  return n;
}

// Services init records as running, by name.
std::vector<std::string> running(const Device& dev) {
  std::vector<std::string> names;
  for (const std::string& l : simtest::lines(simtest::slurp(dev.path("/dev/sim/services"))))
    names.push_back(l.substr(0, l.find(' ')));
  return names;
}

bool is_running(const Device& dev, const std::string& service) {
  auto r = running(dev);
  return std::find(r.begin(), r.end(), service) != r.end();
}

std::string save_log_state(const Device& dev) {
  return simtest::slurp(dev.path("/dev/properties/save_log_state"));
}

class EndToEnd : public simtest::OnDevice {};

TEST_P(EndToEnd, BootFillsThePartitionAndIsKeptRunningByRotationAndReclamation) {
  testing_support::long_test_starts(
      "a simulated device boots and fills its partition through rotations and reclamations");
  // The rotation is made on a poll that finds the files within 6 MB of the
  // size, so the services write well under that between polls: a poll
  // takes 15 device seconds plus its own real time, which a loaded or
  // sanitized run stretches to 0.2 s or more; 2 x 4 KB/s at 1/100 stays
  // near 300 KB.  Older small capture files of an earlier boot are the
  // first the rotation's reclamation takes.
  constexpr double kFillScale = 0.01;
  constexpr int kOldPerTag = 2;
  Device dev({"--logger-mb", "12", "--rate-kbps", "4"}, box());
  for (int i = 0; i < kOldPerTag; ++i) {
    for (const char* tag : {"kernlog", "mainlog"}) {
      simtest::spit(dev.path("/logger/") + tag + "_20000101-00000" + std::to_string(i) + ".000",
                    std::string(32 * 1024, 'o'));
    }
  }
  Boot boot(dev, kFillScale);
  PartitionWatch watch(dev, 12 * kMiB);
  // A rotation (the services started a second time), then the files it
  // left behind reclaimed, oldest first, while capture goes on into the two
  // new ones.
  auto kernel_starts = [&] {
    int n = 0;
    for (const std::string& e : dev.events()) n += e.rfind("init start logger_kernel", 0) == 0;
    return n;
  };
  bool reclaimed = wait_until(
      [&] {
        watch.sample();
        return kernel_starts() >= 2 && dev.capture_files().size() == 2 &&
               count_messages(dev, "freeLoggerPartitionSpace name=") >= 2 + 2 * kOldPerTag;
      },
      kLimit);
  ASSERT_TRUE(reclaimed) << simtest::slurp(dev.path("/dev/log/main"));
  // A second rotation: the monitor measures the files written since the
  // first one.
  ASSERT_TRUE(wait_until(
      [&] {
        watch.sample();
        return kernel_starts() >= 3;
      },
      kLimit)) << simtest::slurp(dev.path("/dev/log/main"));
  EXPECT_EQ(count_messages(dev, "startMonitor exit"), 0);
  for (int i = 0; i < 20; ++i) {
    watch.sample();
    usleep(10000);
  }
  watch.check();

  std::vector<std::string> events = dev.events();
  int opened = 0;
  for (const std::string& e : events) opened += e.rfind("open ", 0) == 0 ? 1 : 0;
  EXPECT_GE(opened, 6) << "capture was started again after each rotation";
  // The reclaimed files were archived for the log copy app (/data has room).
  EXPECT_GE(simtest::list_dir(dev.path(kLogCopy)).size(), 3u);  // cache and two copies
  EXPECT_TRUE(is_running(dev, "logger_kernel"));
  EXPECT_TRUE(is_running(dev, "logger_android"));
  EXPECT_EQ(boot.stop(), 0);
  for (const std::string& s : running(dev)) ADD_FAILURE() << s << " left running";
}

// A policy that hides the services from lsof: it prints its header alone.
// The monitor follows the newest files as init shows the services running,
// so capture still rotates and the files left behind are reclaimed, never
// a file being written.
TEST(EndToEnd, BlindLsofStillRotatesAndReclaimsNoFileBeingWritten) {
  testing_support::long_test_starts("a simulated device whose lsof sees no process rotates");
  constexpr double kFillScale = 0.01;
  Device dev({"--logger-mb", "12", "--rate-kbps", "4"});
  std::string lsof = dev.path("/system/bin/lsof");
  ASSERT_EQ(unlink(lsof.c_str()), 0);
  simtest::spit(lsof, "#!/bin/sh\necho 'COMMAND     PID USER   FD   TYPE DEVICE SIZE/OFF NODE NAME'\n");
  ASSERT_EQ(chmod(lsof.c_str(), 0755), 0);
  Boot boot(dev, kFillScale);
  PartitionWatch watch(dev, 12 * kMiB);
  auto kernel_starts = [&] {
    int n = 0;
    for (const std::string& e : dev.events()) n += e.rfind("init start logger_kernel", 0) == 0;
    return n;
  };
  // A rotation, and the pair it left behind reclaimed.
  ASSERT_TRUE(wait_until(
      [&] {
        watch.sample();
        return kernel_starts() >= 2 && count_messages(dev, "freeLoggerPartitionSpace name=") >= 2;
      },
      kLimit)) << simtest::slurp(dev.path("/dev/log/main"));
  EXPECT_EQ(count_messages(dev, "following the newest files"), 1);
  EXPECT_EQ(count_messages(dev, "startMonitor exit"), 0);
  EXPECT_EQ(count_messages(dev, "logger service not start"), 0);
  watch.check();
  EXPECT_EQ(boot.stop(), 0);
}

// Makes a capture file pass the 58 MB limit of a 64 MB partition with less
// than 6 MB but more than 1 MB free, so that a rotation comes and its start
// reclaims.  The folder device counts apparent sizes: 59 MB.  A real file
// system counts the blocks a file has (a sparse one takes none): all but
// 3 MB of its room is given to the file.
bool pass_the_limit(const Device& dev, const std::string& path) {
  if (!dev.box()) return truncate(path.c_str(), 59 * kMiB) == 0;
  struct statvfs v;
  struct stat st;
  int fd = open(path.c_str(), O_WRONLY);
  bool ok = fd >= 0 && fstatvfs(fd, &v) == 0 && fstat(fd, &st) == 0;
  int64_t room = ok ? static_cast<int64_t>(v.f_bavail * v.f_frsize) - 3 * kMiB : 0;
  ok = ok && room > 0 && fallocate(fd, 0, st.st_size, room) == 0;
  if (fd >= 0) close(fd);
  return ok;
}

// At 1/5000 a rotation's pause is 0.4 ms, less than a process start: init
// must still have stopped the services before privlog looks at the
// partition again, as a device's init has long done 2 s later.  Each
// rotation here is brought on by the kernel file made to pass the limit;
// the slowest rate still writes 5 MB a second each, so the partition is
// large, and /data is too full for archive copies of the big files.
TEST_P(EndToEnd, RotationsAtAFastScaleFindTheStoppedServicesGone) {
  constexpr double kFastScale = 0.0002;
  constexpr int kRotations = 10;
  Device dev({"--logger-mb", "64", "--rate-kbps", "1", "--data-free-mb", "50"}, box());
  Boot boot(dev, kFastScale);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > 0; }, kLimit));
  for (int i = 0; i < kRotations; ++i) {
    std::string kernel;
    ASSERT_TRUE(wait_until(
        [&] {
          kernel.clear();
          for (const std::string& f : dev.capture_files()) {
            if (f.rfind("kernlog_", 0) == 0) kernel = f;  // the newest, being written
          }
          return !kernel.empty() && has_event(dev, "open " + kernel);
        },
        kLimit));
    ASSERT_TRUE(pass_the_limit(dev, dev.path("/logger/" + kernel)));
    ASSERT_TRUE(wait_until([&] { return simtest::file_size(dev.path("/logger/" + kernel)) < 0; }, kLimit))
        << "rotation " << i << ": " << kernel << " never reclaimed";
    // The rotation's poll is over before the next file is made to pass.
    int polls = count_messages(dev, "startMonitor size=");
    ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") >= polls + 2; }, kLimit));
  }
  simtest::RotationReclaims r = simtest::rotation_reclaims(dev);
  EXPECT_GE(r.looked_at, kRotations);
  EXPECT_EQ(r.held, 0) << "rotations that reclaimed before init had stopped capture";
  EXPECT_EQ(count_messages(dev, "startMonitor exit"), 0);
}

TEST_P(EndToEnd, ExportWhileCaptureRunsKeepsHeldFilesAndMovesTheRest) {
  Device dev({"--logger-mb", "64", "--rate-kbps", "16"}, box());
  // Capture files of an earlier boot, held by nobody.
  simtest::spit(dev.path("/logger/kernlog_20000101-000000.000"), "old kernel\n");
  simtest::spit(dev.path("/logger/mainlog_20000101-000000.000"), "old main\n");
  simtest::spit(dev.path("/logger/notes.txt"), "not a capture file\n");
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return dev.capture_files().size() == 4; }, kLimit));
  std::vector<std::string> files = dev.capture_files();
  std::vector<std::string> held;
  for (const std::string& f : files) {
    if (!contains(f, "20000101")) held.push_back(f);
  }

  simtest::Outcome r = dev.devsim({"request", dev.root(), "export"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "Oops")) << "the oops dump comes first";
  EXPECT_TRUE(contains(r.out, "export (0x08): done"));

  EXPECT_EQ(dev.capture_files(), held) << "held files stay, the others go";
  EXPECT_TRUE(simtest::file_size(dev.path("/logger/notes.txt")) > 0);
  for (const std::string& f : files) {
    std::string copy = dev.path(std::string(kLogCopy) + f);
    EXPECT_GE(simtest::file_size(copy), 0) << f;
    if (geteuid() == 0) {
      // The hand-over runs beside privlog; it ends soon after.
      EXPECT_TRUE(wait_until([&] {
        struct stat st;
        return lstat(copy.c_str(), &st) == 0 && st.st_uid == 10055;
      }, kLimit)) << f;
    }
  }
  EXPECT_EQ(simtest::slurp(dev.path(std::string(kLogCopy) + "kernlog_20000101-000000.000")),
            "old kernel\n");
  EXPECT_TRUE(is_running(dev, "logger_kernel"));
}

TEST_P(EndToEnd, StopRequestEndsTheServicesButNotTheMonitor) {
  Device dev({"--logger-mb", "64", "--rate-kbps", "16"}, box());
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > 0; }, kLimit));
  EXPECT_EQ(save_log_state(dev), "1");

  simtest::Outcome r = dev.devsim({"request", dev.root(), "stop"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(wait_until([&] { return !is_running(dev, "logger_kernel") && !is_running(dev, "logger_android"); },
                         kLimit));
  EXPECT_TRUE(has_event(dev, "init stop logger_kernel exit 0"));
  EXPECT_TRUE(has_event(dev, "init stop logger_android exit 0"));
  EXPECT_EQ(save_log_state(dev), "0");
  std::vector<std::string> log = dev.property_log();
  std::vector<std::string> tail(log.end() - 4, log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"ctl.stop=logger_private", "ctl.stop=logger_kernel",
                                            "ctl.stop=logger_android", "save_log_state=0"}));
  // The files are closed and stay; the monitor goes on polling them.
  for (const std::string& f : dev.capture_files()) EXPECT_TRUE(has_event(dev, "close " + f)) << f;
  int polls = count_messages(dev, "startMonitor size=");
  EXPECT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > polls + 2; }, kLimit));
  EXPECT_TRUE(is_running(dev, "privlog_boot"));
}

TEST_P(EndToEnd, NothingToReclaimEndsCaptureByKillingTheServices) {
  Device dev({"--logger-mb", "24", "--rate-kbps", "48"}, box());
  // Room taken by something that is no capture file: the partition runs
  // out before the current files come near the size limit.
  ASSERT_EQ(mkdir(dev.path("/logger/lost+found").c_str(), 0700), 0);
  simtest::spit(dev.path("/logger/lost+found/blob"), std::string(8 * kMiB, 'x'));
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor exit") > 0; }, kLimit))
      << simtest::slurp(dev.path("/dev/log/main"));
  EXPECT_EQ(count_messages(dev, "startMonitor exit , size is over than 5M, and kill logcat service"), 1);
  EXPECT_EQ(count_messages(dev, "totalSize=") - count_messages(dev, "startMonitor size="), 1)
      << "the last poll ended the monitor";
  EXPECT_TRUE(wait_until([&] {
    return has_event(dev, "init exit logger_kernel signal 9") &&
           has_event(dev, "init exit logger_android signal 9") && !is_running(dev, "privlog_boot");
  }, kLimit)) << simtest::slurp(dev.path("/dev/sim/events"));
  EXPECT_EQ(save_log_state(dev), "0");
  EXPECT_EQ(dev.capture_files().size(), 2u) << "held files are never reclaimed";
  EXPECT_LE(sim::bytes_under(dev.path("/logger")), 24 * kMiB);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, SIMTEST_WHERE, testing_support::CaseName());

}  // namespace

namespace {

int count_events(const Device& dev, const std::string& prefix) {
  int n = 0;
  for (const std::string& e : dev.events()) n += e.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

// A device's init starts services asynchronously: right after a rotation's
// ctl.start the new files may not be held yet.  Here init acts on each
// ctl.start 250 ms late and the tools do not wait for it.  A reader holds
// the files written before the rotation, so the rotation's start cannot
// reclaim them; the kernel file made to pass the limit (sparse, as df
// counts it) leaves the partition full after the rotation, and the monitor
// ends capture on that poll, before init has started the new services.
// They must not then capture on into the full partition unwatched.
TEST(EndToEnd, EndingCaptureRightAfterARotationEndsTheServicesInitStartsLate) {
  constexpr double kLateScale = 0.25;  // the monitor's 2 s setup pause: 500 ms
  Device dev({"--logger-mb", "24", "--rate-kbps", "4"});
  std::string settings = dev.path("/dev/sim/settings");
  simtest::spit(settings, simtest::slurp(settings) + "init_start_delay_ms=250\n");
  Boot boot(dev, kLateScale);
  ASSERT_TRUE(wait_until([&] { return count_messages(dev, "startMonitor size=") > 0; }, kLimit))
      << simtest::slurp(dev.path("/dev/log/main"));
  std::vector<std::string> files = dev.capture_files();
  ASSERT_EQ(files.size(), 2u);
  // The reader is this test's child, reaped as the waits below poll, so
  // that it is gone, not a zombie, once privlog has killed it.
  pid_t reader_pid = fork();
  if (reader_pid == 0) {
    execl("/bin/sh", "sh", "-c", "exec 3<\"$1\" 4<\"$2\"; exec sleep 600", "sh",
          dev.path("/logger/" + files[0]).c_str(), dev.path("/logger/" + files[1]).c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(reader_pid, 0);
  auto reap = [&] { waitpid(reader_pid, nullptr, WNOHANG); };
  ASSERT_TRUE(wait_until([&] {
    std::string fds = "/proc/" + std::to_string(reader_pid) + "/fd/4";
    return access(fds.c_str(), F_OK) == 0;
  }, kLimit));
  std::string kernel = files[0].rfind("kernlog", 0) == 0 ? files[0] : files[1];
  ASSERT_EQ(truncate(dev.path("/logger/" + kernel).c_str(), 23 * kMiB), 0);

  ASSERT_TRUE(wait_until([&] {
    reap();
    return count_messages(dev, "startMonitor exit") > 0 && !is_running(dev, "privlog_boot");
  }, kLimit)) << simtest::slurp(dev.path("/dev/log/main"));
  std::vector<std::string> log = dev.property_log();
  ASSERT_GE(log.size(), 5u);
  // Ended on the rotation's poll, right after its start.
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end() - 3),
            (std::vector<std::string>{"ctl.start=logger_kernel", "ctl.start=logger_android"}));
  // init starts the new services late; they end all the same.
  ASSERT_TRUE(wait_until([&] {
    return count_events(dev, "init start logger_kernel") == 2 &&
           count_events(dev, "init start logger_android") == 2;
  }, kLimit)) << simtest::slurp(dev.path("/dev/sim/events"));
  EXPECT_TRUE(wait_until([&] {
    return !is_running(dev, "logger_kernel") && !is_running(dev, "logger_android");
  }, 10)) << simtest::slurp(dev.path("/dev/sim/events"));
  EXPECT_EQ(simtest::slurp(dev.path("/dev/properties/init.svc.logger_kernel")), "stopped");
  EXPECT_EQ(save_log_state(dev), "0");
  kill(reader_pid, SIGKILL);
  waitpid(reader_pid, nullptr, 0);
}
