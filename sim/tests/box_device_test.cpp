// box_device_test.cpp - a box runs what a device runs: the device's toybox
// and mksh in /system/bin, capture as logger_capture.sh execing logcat with
// the rc's user, init's own environment, post-fs-data's commands on the
// partition; and its services are the project's, never the folder's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "device.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::wait_until;

constexpr double kScale = 0.02;
constexpr double kLimit = 60;
constexpr uid_t kLogUid = 1007;
constexpr char kCallerMark[] = "SIMTEST_CALLER_MARK";

bool contains(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

long started_pid(const Device& dev, const std::string& service) {
  long pid = 0;
  for (const std::string& e : dev.events()) {
    std::string head = "init start " + service + " ";
    if (e.rfind(head, 0) == 0) pid = atol(e.c_str() + head.size());
  }
  return pid;
}

std::string link_of(const std::string& path) {
  char buf[256];
  ssize_t n = readlink(path.c_str(), buf, sizeof(buf) - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
}

// A /proc file's NUL-separated fields.
std::vector<std::string> fields(const std::string& text) {
  std::vector<std::string> out;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\0', start);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

uid_t uid_of(const std::string& proc_status) {
  size_t at = proc_status.find("Uid:");
  return at == std::string::npos ? static_cast<uid_t>(-1) : static_cast<uid_t>(atol(proc_status.c_str() + at + 4));
}

class BoxDevice : public ::testing::Test {
 protected:
  void SetUp() override { SIMTEST_BOX_SUITE(); }
};

TEST_F(BoxDevice, RunsTheDevicesToolsAndCaptureAsInitStartsThem) {
  Device dev({"--logger-mb", "24", "--rate-kbps", "4"}, true);
  // An older version's flag, the system user's; and a link planted where
  // the other flag goes, at a file of the folder.
  simtest::spit(dev.path("/logger/flag"), std::string("\x01\0\0\0", 4));
  ASSERT_EQ(chown(dev.path("/logger/flag").c_str(), 1000, 1000), 0);
  ASSERT_EQ(symlink("/dev/sim/settings", dev.path("/logger/boot_flag").c_str()), 0);
  setenv(kCallerMark, "1", 1);
  Boot boot(dev, kScale, 100000);
  unsetenv(kCallerMark);
  ASSERT_TRUE(wait_until([&] { return started_pid(dev, "logger_android") > 0 && dev.capture_files().size() == 2; },
                         kLimit))
      << simtest::slurp(dev.path("/dev/sim/events"));

  // /system/bin: the device's toybox and shell, the wrapper, logcat, privlog.
  const std::string bin = dev.path("/system/bin/");
  std::set<std::string> tools;
  for (const std::string& e : simtest::list_dir(bin)) {
    std::string target = link_of(bin + e);
    if (target == "toybox") tools.insert(e);
    else if (e == "sh") EXPECT_EQ(target, "/usr/bin/mksh");
    else if (e == "logcat") EXPECT_EQ(target, "/system/sim/privlog-devsim");
    else if (e == "privlog") EXPECT_EQ(target, "/system/sim/privlog");
    else EXPECT_TRUE(e == "toybox" || e == "logger_capture.sh") << e << " -> " << target;
  }
  // The wrapper where the example services' rc runs it.
  std::string wrapper = dev.path("/system/bin/logger_capture.sh");
  if (simtest::file_size(wrapper) < 0) wrapper = dev.path("/system_ext/bin/logger_capture.sh");
  for (const char* t : {"ls", "df", "cat", "chown", "grep", "lsof", "date", "sleep"}) EXPECT_EQ(tools.count(t), 1u) << t;
  EXPECT_EQ(simtest::slurp(wrapper), simtest::slurp(PRIVLOG_SOURCE_DIR "/device/logger_capture.sh"));
  simtest::Outcome s = dev.devsim({"status", dev.root()});
  EXPECT_TRUE(contains(s.out, "tools toybox (toybox 0.8.11)")) << s.out;

  // The writers: logcat as the wrapper execs it, the rc's user, past the
  // pid base, init's environment and nothing of the caller's.
  static const std::regex kName(R"(\d{8}-\d{6}_(kernlog|mainlog))");
  for (const std::string& f : dev.capture_files()) EXPECT_TRUE(std::regex_match(f, kName)) << f;
  const std::string kernel = dev.capture_files()[0];
  for (const char* service : {"logger_kernel", "privlog_boot"}) {
    long pid = started_pid(dev, service);
    EXPECT_GT(pid, 100000) << service;
    std::string proc = dev.path("/proc/" + std::to_string(pid) + "/");
    EXPECT_EQ(uid_of(simtest::slurp(proc + "status")), kLogUid) << service;
    std::vector<std::string> env = fields(simtest::slurp(proc + "environ"));
    EXPECT_EQ(std::count(env.begin(), env.end(),
                         "PATH=/product/bin:/apex/com.android.runtime/bin:/apex/com.android.art/bin:"
                         "/system_ext/bin:/system/bin:/system/xbin:/odm/bin:/vendor/bin:/vendor/xbin"), 1)
        << service;
    EXPECT_EQ(std::count(env.begin(), env.end(), "ANDROID_ROOT=/system"), 1) << service;
    for (const std::string& e : env) EXPECT_FALSE(contains(e, kCallerMark)) << service;
  }
  std::string proc = dev.path("/proc/" + std::to_string(started_pid(dev, "logger_kernel")) + "/");
  EXPECT_EQ(fields(simtest::slurp(proc + "cmdline")),
            (std::vector<std::string>{"logcat", "-b", "kernel", "-v", "threadtime", "-f",
                                      "/logger/" + kernel}));
  EXPECT_EQ(simtest::slurp(proc + "comm"), "logcat\n");

  // post-fs-data: the partition and the older flag are the log user's;
  // the link was not followed.
  struct stat st;
  ASSERT_EQ(stat(dev.path("/logger").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kLogUid);
  EXPECT_EQ(st.st_mode & 07777, 0770u);
  ASSERT_EQ(stat(dev.path("/logger/flag").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kLogUid);
  ASSERT_EQ(lstat((dev.root() + "/dev/sim/settings").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u) << "post-fs-data's chown followed a link off the partition";
}

// The folder's copy of privlog.rc is data: a folder whose rc runs a shell
// as root boots privlog as the project's rc says all the same.
TEST_F(BoxDevice, RunsTheProjectsServicesNotTheFolders) {
  Device dev({"--logger-mb", "24", "--rate-kbps", "4"}, true);
  simtest::spit(dev.root() + "/system/etc/init/privlog.rc",
                "service privlog_boot /system/bin/sh -c \"id > /dev/sim/owned\"\n"
                "    user root\n"
                "    oneshot\n");
  Boot boot(dev, kScale);
  ASSERT_TRUE(wait_until([&] { return contains(simtest::slurp(dev.path("/dev/log/main")), "startMonitor size="); },
                         kLimit))
      << boot.output();
  std::string proc = dev.path("/proc/" + std::to_string(started_pid(dev, "privlog_boot")) + "/");
  std::vector<std::string> cmdline = fields(simtest::slurp(proc + "cmdline"));
  ASSERT_EQ(cmdline.size(), 2u);
  EXPECT_TRUE(cmdline[0] == "/system/bin/privlog" || cmdline[0] == "/system_ext/bin/privlog") << cmdline[0];
  EXPECT_EQ(cmdline[1], "private");
  EXPECT_EQ(uid_of(simtest::slurp(proc + "status")), kLogUid);
  EXPECT_LT(simtest::file_size(dev.root() + "/dev/sim/owned"), 0) << "the folder's rc ran";
}

}  // namespace
