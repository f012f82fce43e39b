// box_test.cpp - a device booted in a box leaves nothing behind however the
// boot ends: no process of the box, no mount of it, no loop device on its
// image; and a box is refused, with the reason, where it cannot be made.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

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
constexpr double kLimit = 30;

std::string link_of(const std::string& path) {
  char buf[256];
  ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// Processes of the build machine in the namespace named |ns| ("mnt:[N]").
int processes_in(const std::string& kind, const std::string& ns) {
  int n = 0;
  for (const std::string& e : simtest::list_dir("/proc")) {
    if (e.find_first_not_of("0123456789") == std::string::npos && link_of("/proc/" + e + "/ns/" + kind) == ns) ++n;
  }
  return n;
}

// Loop devices whose backing file lies in the device folder.
int loops_on(const std::string& root) {
  int n = 0;
  for (const std::string& dev : simtest::list_dir("/sys/block")) {
    std::string backing = simtest::slurp("/sys/block/" + dev + "/loop/backing_file");
    n += backing.rfind(root + "/", 0) == 0 ? 1 : 0;
  }
  return n;
}

pid_t service_pid(const Device& dev, const std::string& name) {
  for (const std::string& l : simtest::lines(simtest::slurp(dev.path("/dev/sim/services")))) {
    if (l.rfind(name + " ", 0) == 0) return static_cast<pid_t>(atoi(l.c_str() + name.size() + 1));
  }
  return 0;
}

using testing_support::operator<<;  // cases print as their names

struct EndCase {
  const char* name;
  // How the boot is ended, given the boot and the device (the box running).
  void (*end)(Boot& boot, const Device& dev);
  bool clean;  // the box's init shut down in order
};

const EndCase kEnds[] = {
    {"ctrl_c", [](Boot& boot, const Device&) { boot.signal(SIGINT); }, true},
    {"boot_killed", [](Boot& boot, const Device&) { boot.signal(SIGKILL); }, false},
    {"box_init_killed", [](Boot&, const Device& dev) { kill(sim::running_box(dev.root()), SIGKILL); }, false},
    {"service_crashed_then_stop",
     [](Boot& boot, const Device& dev) {
       // The box's own /proc names the service by the box's pid.
       pid_t inside = service_pid(dev, "logger_kernel");
       std::string status = simtest::slurp(dev.path("/proc/" + std::to_string(inside) + "/status"));
       size_t at = status.find("NSpid:");
       pid_t outside = at == std::string::npos ? 0 : static_cast<pid_t>(atoi(status.c_str() + at + 6));
       ASSERT_GT(outside, 0);
       kill(outside, SIGSEGV);
       ASSERT_TRUE(wait_until([&] { return service_pid(dev, "logger_kernel") == 0; }, kLimit));
       boot.signal(SIGTERM);
     },
     true},
};

class BoxEnd : public ::testing::TestWithParam<EndCase> {
 protected:
  void SetUp() override { SIMTEST_NEEDS_BOX(); }
};

TEST_P(BoxEnd, LeavesNoProcessMountOrImage) {
  Device dev({"--logger-mb", "16", "--rate-kbps", "16"}, true);
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return service_pid(dev, "logger_kernel") > 0 && !dev.capture_files().empty(); },
                         kLimit));
  pid_t box = sim::running_box(dev.root());
  const std::string ns = "/proc/" + std::to_string(box) + "/ns/";
  const std::string mnt = link_of(ns + "mnt");
  const std::string pids = link_of(ns + "pid_for_children");
  ASSERT_FALSE(mnt.empty());
  // Held until its processes are counted: a namespace's number is free
  // again once it goes, and a box booted meanwhile by another test may
  // take it and be counted as this box's.
  sim::Fd mntHeld(open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC));
  sim::Fd pidHeld(open((ns + "pid_for_children").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_TRUE(mntHeld.get() >= 0 && pidHeld.get() >= 0);
  ASSERT_EQ(loops_on(dev.root()), 1) << "the partition's image is on a loop device while the box runs";
  simtest::Outcome s = dev.devsim({"status", dev.root()});
  EXPECT_NE(s.out.find("running in a box: /logger ext4 on a 16 MB image"), std::string::npos) << s.out;

  GetParam().end(boot, dev);
  EXPECT_TRUE(wait_until([&] { return !boot.running(); }, kLimit)) << boot.output();
  EXPECT_TRUE(wait_until([&] { return processes_in("pid", pids) == 0 && processes_in("mnt", mnt) == 0; }, kLimit))
      << processes_in("pid", pids) << " processes, " << processes_in("mnt", mnt) << " in its mounts left";
  // Let go of the namespaces: with no process left, their mounts and the
  // image's loop device go with them.
  mntHeld.reset();
  pidHeld.reset();
  EXPECT_TRUE(wait_until([&] { return loops_on(dev.root()) == 0; }, kLimit))
      << loops_on(dev.root()) << " loop devices left";
  EXPECT_EQ(simtest::list_dir(dev.root() + "/dev/sim/box-root"), std::vector<std::string>{});
  // A killed boot's records still say "running": the status does not
  // take them for a boot that holds the device.
  s = dev.devsim({"status", dev.root()});
  for (const char* line : {"ran in a box: /logger ext4", "\ncapture: off\n", "services running: none\n",
                            " MB (df's size of the box's file system)\n"})
    EXPECT_NE(s.out.find(line), std::string::npos) << line << "\n" << s.out;
  EXPECT_EQ(s.out.find("size monitor:                running"), std::string::npos) << s.out;
  EXPECT_EQ(s.out.find("without a clean stop") == std::string::npos, GetParam().clean) << s.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, BoxEnd, ::testing::ValuesIn(kEnds), testing_support::CaseName());

// Each refusal names its reason, and no box is left half made.
TEST(BoxRefusal, SaysWhyNoBoxCanBeMade) {
  SIMTEST_NEEDS_BOX();
  struct Case {
    std::vector<std::string> create;
    std::vector<std::string> boot_extra;
    std::string says;
    std::vector<std::string> env;
  };
  std::vector<Case> cases = {
      {{"--tools", "toybox"}, {}, "boot it with --real"},
      // The device's toybox is built from its source archive.
      {{"--tools", "toybox"}, {"--real"},
       "the device's toybox 0.8.11 is built from its source archive, and there is none at /nonexistent/toybox.tar.xz",
       {"PRIVLOG_TOYBOX_ARCHIVE=/nonexistent/toybox.tar.xz"}},
      {{}, {"--pid-base", "1000"}, "--pid-base needs --real"},
  };
  const bool no_f2fs = sim::box_unavailable("f2fs").find("this kernel has no f2fs") != std::string::npos;
  if (no_f2fs) cases.push_back({{"--fs", "f2fs"}, {"--real"}, "cannot make a box here: this kernel has no f2fs"});
  for (const Case& c : cases) {
    Device dev(c.create);
    std::vector<std::string> argv{"boot", dev.root(), "--seconds", "5"};
    argv.insert(argv.end(), c.boot_extra.begin(), c.boot_extra.end());
    argv.insert(argv.begin(), simtest::bin("privlog-devsim"));
    simtest::Outcome r = simtest::run(argv, c.env);
    EXPECT_EQ(r.status, c.says.rfind("--", 0) == 0 ? 2 : 1) << c.says;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << "it said it boots before refusing";
    EXPECT_EQ(loops_on(dev.root()), 0);
  }
  if (no_f2fs) {
    // A device that can never be a box here is said to be so when made.
    Device dev;
    std::vector<std::string> create{"create", dev.root() + "/../f2fs", "--fs", "f2fs"};
    simtest::Outcome r = dev.devsim(create);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: the partition is f2fs only in a box"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("this kernel has no f2fs"), std::string::npos) << r.err;
  }
}

}  // namespace
