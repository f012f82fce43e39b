// toolbox_test.cpp - the device's tools and the device itself, run as
// privlog runs them: through the device shell with device paths.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "common/usage.h"
#include "device.h"
#include "support/sandbox.h"

namespace {

using simtest::Device;
using simtest::Outcome;

// Each test builds its own Device, prepares files through the host paths that dev.path gives, runs
// a command by device path and checks its status and output. The Toolbox tests pin the exact
// columns of the output, since a reader that cuts lines by position depends on them. The Devsim
// tests also start a Boot, steer init by writing ctl lines to /dev/properties.log and learn what
// it did from lsof or from /dev/sim/events.
constexpr char kLogCopy[] = "/data/data/com.kestronvel.logcopyservice";

// The command is a single argument of sh -c, so the shell itself parses pipes, and the status of a
// pipe is that of its last command.
Outcome shell(const Device& dev, const std::string& command) {
  return dev.tool({"sh", "-c", command});
}

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(Toolbox, LsListsInByteOrderAndLongFormShowsAndroidOwners) {
  Device dev;
  // Created out of order on purpose: 'K' sorts before 'f' as a byte, kernlog_1 comes before the
  // longer kernlog_10, and .hidden must not show without -a.
  for (const char* n : {"mainlog_2", "kernlog_10", "Kernlog_0", "kernlog_1", ".hidden", "flag"})
    simtest::spit(dev.path(std::string("/logger/") + n), "x");
  Outcome r = shell(dev, "ls /logger/");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Kernlog_0\nflag\nkernlog_1\nkernlog_10\nmainlog_2\n");

  r = shell(dev, std::string("ls -al ") + kLogCopy + "/");
  std::vector<std::string> lines = simtest::lines(r.out);
  // Three lines: ".", ".." and the cache folder, in byte order.
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0].substr(lines[0].size() - 2), " .");
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), " ..");
  // The line privlog reads for the log copy app's user.
  r = shell(dev, std::string("ls -al ") + kLogCopy + "/  | grep cache");
  // Mode and a space take 11 characters and the owner 8, so 19 are needed before the line is cut;
  // substr would throw on a line shorter than 11.
  ASSERT_GE(r.out.size(), 19u);
  // Only root can give a folder to another user, so the owner is checked only then.
  if (geteuid() == 0) EXPECT_EQ(r.out.substr(11, 8), "u0_a55  ");
  EXPECT_EQ(r.out.substr(0, 1), "d");

  EXPECT_NE(shell(dev, "ls /no/such/dir").status, 0);
}

TEST(Toolbox, LsofListsHeldFilesUnderTheRootByDevicePath) {
  Device dev;
  testing_support::Holder held(dev.path("/logger/kernlog_1"));
  testing_support::Holder outside("/tmp/privlog-sim-outside-kernlog");
  Outcome r = shell(dev, "lsof | grep /logger/");
  std::vector<std::string> lines = simtest::lines(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  // The pid column follows the 9 characters of the command; strtol skips the blanks that pad it.
  EXPECT_EQ(strtol(lines[0].substr(9, 6).c_str(), nullptr, 10), held.pid());
  EXPECT_EQ(lines[0].substr(81), " /logger/kernlog_1");
  // The grep above would drop this path anyway, as it has no /logger/ in it, so the whole list is
  // searched here.
  EXPECT_FALSE(contains(shell(dev, "lsof").out, "outside")) << "only files under the root";
  unlink("/tmp/privlog-sim-outside-kernlog");
}

TEST(Toolbox, DfShowsConfiguredSizesAndWhatTheFilesTake) {
  Device dev({"--logger-mb", "24", "--data-free-mb", "150"});
  simtest::spit(dev.path("/logger/kernlog_1"), std::string(3 * 1024 * 1024, 'k'));
  Outcome r = shell(dev, "df");
  std::vector<std::string> lines = simtest::lines(r.out);
  // The header, then /dev, /system, /data and /logger, which puts /data at index 3 and /logger at
  // index 4.
  ASSERT_EQ(lines.size(), 5u) << r.out;
  EXPECT_EQ(lines[3].substr(0, 5), "/data");
  EXPECT_EQ(lines[3].substr(40, 7), " 150.0M");
  EXPECT_EQ(lines[4].substr(0, 7), "/logger");
  // Size, used and free end at columns 28, 37 and 46: 24 MB configured less the 3 MB file leaves
  // 21.
  EXPECT_EQ(lines[4].substr(22, 25), "  24.0M     3.0M    21.0M");
  EXPECT_EQ(shell(dev, "df | grep /logger").out, lines[4] + "\n");
}

TEST(Toolbox, ChownTakesAndroidNamesAndKeepsLinksWithH) {
  if (geteuid() != 0) GTEST_SKIP() << "changing owners needs root";
  Device dev;
  std::string target = dev.path("/logger/flag"), link = dev.path(std::string(kLogCopy) + "/kernlog_x");
  simtest::spit(target, "1234");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  Outcome r = shell(dev, std::string("chown -h u0_a55:u0_a55 ") + kLogCopy + "/kernlog_x");
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat st;
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  // App 55 of user 0 has the id 10000 + 55.
  EXPECT_EQ(st.st_uid, 10055u);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "the link's target keeps its owner";

  // A number and a name may be mixed: 1000 is taken as it stands and log becomes 1007.
  EXPECT_EQ(shell(dev, "chown 1000:log /logger/flag").status, 0);
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1000u);
  EXPECT_EQ(st.st_gid, 1007u);
  EXPECT_NE(shell(dev, "chown nobody:nobody /logger/flag").status, 0);
}

TEST(Toolbox, CatReadsDevicePaths) {
  Device dev;
  Outcome r = shell(dev, "cat /sys/devices/platform/qemlo_oops/oops_log");
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(contains(r.out, "Oops")) << r.out;
  EXPECT_NE(shell(dev, "cat /logger/missing").status, 0);
}

TEST(Devsim, CreateLaysOutTheDeviceAndRefusesAFolderInUse) {
  Device plain;
  EXPECT_EQ(access(plain.path("/data/system.notfirstrun").c_str(), F_OK), 0);
  EXPECT_EQ(access(plain.path(std::string(kLogCopy) + "/cache").c_str(), F_OK), 0);
  EXPECT_EQ(access(plain.path("/system/bin/privlog").c_str(), X_OK), 0);
  // The root already holds the first device, so a second create must fail and say why.
  Outcome again = simtest::run({simtest::bin("privlog-devsim"), "create", plain.root()});
  EXPECT_NE(again.status, 0);
  EXPECT_TRUE(contains(again.err, "not empty")) << again.err;

  Device bare({"--no-logcopy", "--first-boot"});
  EXPECT_NE(access(bare.path("/data/system.notfirstrun").c_str(), F_OK), 0);
  EXPECT_NE(access(bare.path(kLogCopy).c_str(), F_OK), 0);
}

// A device's init acts on ctl.start and ctl.stop within milliseconds, long
// before privlog looks again; the device's tools show the device as it is
// once init has acted on the lines written before them, whatever the time
// scale.
TEST(Devsim, ToolsShowTheServicesAsInitLeavesThem) {
  Device dev({"--logger-mb", "64", "--rate-kbps", "1"});
  simtest::spit(dev.path("/dev/properties/rw.logger"), "0");  // no capture at boot
  simtest::Boot boot(dev, 0.001);
  // Init has begun to record what it handled; before that a tool could run without waiting for it.
  ASSERT_TRUE(simtest::wait_until([&] { return simtest::file_size(dev.path("/dev/sim/init-handled")) > 0; }, 30));
  // Counts the capture files that running processes hold open, one lsof line for each descriptor.
  auto held = [&] {
    int n = 0;
    for (const std::string& l : simtest::lines(dev.tool({"lsof"}).out)) {
      n += contains(l, "/logger/kernlog_") || contains(l, "/logger/mainlog_") ? 1 : 0;
    }
    return n;
  };
  auto property_set = [&](const char* lines) {
    // The temporary stream closes at the end of the statement, so the lines are in the file before
    // the next tool starts.
    std::ofstream(dev.path("/dev/properties.log"), std::ios::app) << lines;
  };
  // No sleep or polling between writing and looking: the tool's own wait for init must be enough,
  // in each of the 20 rounds.
  for (int i = 0; i < 20; ++i) {
    property_set("ctl.start=logger_kernel\nctl.start=logger_android\n");
    ASSERT_EQ(held(), 2) << "cycle " << i << ": started services hold their files";
    property_set("ctl.stop=logger_kernel\nctl.stop=logger_android\n");
    ASSERT_EQ(held(), 0) << "cycle " << i << ": stopped services hold nothing";
  }
  EXPECT_EQ(boot.stop(), 0);
  // file_size is negative for a missing file, so this expects init-handled to be gone after the
  // stop.
  EXPECT_FALSE(simtest::file_size(dev.path("/dev/sim/init-handled")) >= 0) << "no wait once init is gone";
}

TEST(Devsim, CaptureServicesNeverWritePastThePartitionAndStopCleanly) {
  // 1 MB at a fast rate: full within a fraction of a second.
  Device dev({"--logger-mb", "1", "--rate-kbps", "4096"});
  // The services alone: a monitor would rotate them on this partition at
  // once, and its new files might find room before the stop.
  simtest::spit(dev.path("/dev/properties/rw.logger"), "0");
  const int64_t capacity = 1024 * 1024;
  {
    // The inner scope ends the boot before the events are read, so the closing of the files is on
    // record by then.
    simtest::Boot boot(dev, 0.01);
    ASSERT_TRUE(simtest::wait_until([&] { return simtest::file_size(dev.path("/dev/sim/events")) > 0; }, 30));
    // The file is written anew, so its earlier lines are put back in front of the new ones. The
    // third service does not exist, and init must report it and carry on.
    simtest::spit(dev.path("/dev/properties.log"),
                  simtest::slurp(dev.path("/dev/properties.log")) +
                      "ctl.start=logger_kernel\nctl.start=logger_android\nctl.start=no_such_service\n");
    ASSERT_TRUE(simtest::wait_until([&] { return dev.capture_files().size() == 2; }, 30));
    int64_t peak = 0;
    // Sampled while both writers push against the limit.
    ASSERT_TRUE(simtest::wait_until(
        [&] {
          // Each poll also feeds the peak, so an overshoot counts even if the usage falls again.
          // The wait ends with less than 4096 bytes of room left.
          int64_t used = sim::bytes_under(dev.path("/logger"));
          peak = std::max(peak, used);
          return used > capacity - 4096;
        },
        30));
    // At least 100 ms more (50 times 2 ms) at the limit, where a write past the end would show.
    for (int i = 0; i < 50; ++i) {
      peak = std::max(peak, sim::bytes_under(dev.path("/logger")));
      usleep(2000);
    }
    EXPECT_LE(peak, capacity);
    EXPECT_EQ(boot.stop(), 0);
  }
  std::string events = simtest::slurp(dev.path("/dev/sim/events"));
  for (const std::string& f : dev.capture_files()) {
    EXPECT_TRUE(contains(events, "close " + f)) << f << "\n" << events;
    // The writes that found no room are on record, for the monitor's tests.
    EXPECT_TRUE(contains(events, "full " + f)) << f << "\n" << events;
  }
  EXPECT_TRUE(contains(events, "init unknown service no_such_service"));
  // Everything init started is gone.
  for (const std::string& e : simtest::lines(events)) {
    if (e.rfind("init start ", 0) != 0) continue;
    // The pid is the last word of the line: "init start logger_kernel 1234" gives 1234.
    pid_t pid = atoi(e.substr(e.rfind(' ') + 1).c_str());
    // Signal 0 sends nothing and only asks whether the process can be signalled.
    EXPECT_NE(kill(pid, 0), 0) << e;
  }
}

}  // namespace
