// Faults: a destination that fills mid-copy, a source that vanishes during
// the export, a holder that cannot be killed, and a df that prints nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/capture_device.h"
#include "support/device_tools.h"
#include "support/hostile_world.h"
#include "support/sandbox.h"

using testing_support::df_line;
using testing_support::DeviceTools;
using testing_support::Holder;
using testing_support::lsof_line;
using testing_support::Sandbox;
using namespace testing_support::hostile;

namespace {

// Writes fail past 128 KiB (512-byte blocks) as on a full /data, and
// SIGXFSZ is ignored so the writer sees the error instead of dying.
const char kFullData[] = "ulimit -f 256 && trap '' XFSZ";
const std::string kLowFree =
    df_line("/logger", "24.0M", "23.0M", "1.0M") + df_line("/data", "2.0G", "1.5G", "500.0M");

std::string capture_bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i * 7 % 26);
  return s;
}

bool has_message(const Sandbox& dev, const std::string& prefix) {
  for (const std::string& m : dev.log_messages()) {
    if (m.rfind(prefix, 0) == 0) return true;
  }
  return false;
}

// The copy that fails leaves nothing behind: the app keeps the whole copy
// of an earlier export under the name, and finds no partial file at all.
TEST(FullDestination, ExportKeepsTheSourceAndTheEarlierCopy) {
  Sandbox dev;
  DeviceTools tools(dev);
  const std::string bytes = capture_bytes(1 << 20);
  dev.write_file("/logger/kernlog_1", bytes);
  dev.write_file(kCopyDir + "kernlog_1", "earlier copy");
  dev.write_int(kOps, 0x08);
  ASSERT_EQ(run_bounded(dev, {}, kFullData), 1);
  EXPECT_EQ(dev.read_file("/logger/kernlog_1"), bytes);
  EXPECT_EQ(dev.read_file(kCopyDir + "kernlog_1"), "earlier copy");
  std::string names;
  for (const auto& entry : tree(dev, kCopyDir)) names += printable(entry.first) + " ";
  EXPECT_EQ(names, "kernlog_1 ");
  EXPECT_TRUE(tools.chown_calls().empty());
  EXPECT_EQ(dev.read_int(kOps), 0);
}

TEST(FullDestination, ReclamationStillMakesRoom) {
  Sandbox dev;
  DeviceTools tools(dev);
  tools.set_df(kLowFree);
  dev.write_file("/logger/kernlog_1", capture_bytes(1 << 20));
  dev.write_int("/logger/flag", 1);
  ASSERT_EQ(run_bounded(dev, {"private"}, kFullData), 1);
  EXPECT_FALSE(dev.exists("/logger/kernlog_1"));
  EXPECT_EQ(dev.property("save_log_state"), "0");
}

TEST(VanishingSource, ExportGoesOnWithoutInventingACopy) {
  Sandbox dev;
  DeviceTools tools(dev);
  for (const char* n : {"kernlog_1", "kernlog_2", "mainlog_3"}) {
    dev.write_file(std::string("/logger/") + n, n);
  }
  // The listing names kernlog_2 only once it is gone.
  dev.tool("ls", "/usr/bin/printf 'kernlog_1\\n'\n/bin/rm -f \"$PRIVLOG_ROOT/logger/kernlog_2\"\n"
                 "/usr/bin/printf 'kernlog_2\\nmainlog_3\\n'");
  dev.write_int(kOps, 0x08);
  ASSERT_EQ(run_bounded(dev), 1);
  EXPECT_EQ(dev.read_file(kCopyDir + "kernlog_1"), "kernlog_1");
  EXPECT_EQ(dev.read_file(kCopyDir + "mainlog_3"), "mainlog_3");
  EXPECT_FALSE(exists_node(dev, kCopyDir + "kernlog_2"));
  EXPECT_FALSE(dev.exists("/logger/kernlog_1"));
  EXPECT_FALSE(dev.exists("/logger/mainlog_3"));
  // Named with its cause, and only the two copies made have their lines.
  auto log = dev.log_messages();
  EXPECT_EQ(testing_support::count_prefix(log, "copy_all_log_to_sdcard not copied /logger/kernlog_2: No such file"), 1u);
  EXPECT_EQ(testing_support::count_prefix(log, "copyFile111 cmd=chown -h "), 2u);
}

// A zombie: its parent never reaps it, so kill(pid, 0) keeps finding it
// and no signal ends it.
class Zombie {
 public:
  Zombie() {
    int fds[2];
    if (pipe(fds) != 0) return;
    parent_ = fork();
    if (parent_ == 0) {
      pid_t child = fork();
      if (child == 0) _exit(0);
      (void)!write(fds[1], &child, sizeof(child));
      for (;;) pause();
    }
    close(fds[1]);
    if (read(fds[0], &pid_, sizeof(pid_)) != sizeof(pid_)) pid_ = -1;
    close(fds[0]);
  }
  ~Zombie() {
    if (parent_ > 0) {
      kill(parent_, SIGKILL);
      waitpid(parent_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t parent_ = -1, pid_ = -1;
};

TEST(UnkillableHolder, MonitorStillEndsAndClearsTheState) {
  Sandbox dev;
  DeviceTools tools(dev);
  Zombie zombie;
  ASSERT_GT(zombie.pid(), 0);
  dev.write_file("/logger/kernlog_1", "kernel");
  dev.write_file("/logger/mainlog_1", "main");
  dev.tool_prints("lsof", lsof_line(zombie.pid(), "/logger/kernlog_1") +
                              lsof_line(zombie.pid(), "/logger/mainlog_1"));
  // Nothing can be reclaimed while the partition is full: the monitor ends
  // and tries to kill both holders.
  tools.set_df(kLowFree);
  dev.write_int("/logger/flag", 1);
  ASSERT_EQ(run_bounded(dev, {"private"}, "", 20), 1);

  EXPECT_TRUE(has_message(dev, "startMonitor exit , size is over than 5M"));
  std::vector<std::string> props = dev.property_log();
  ASSERT_FALSE(props.empty());
  EXPECT_EQ(props.back(), "save_log_state=0");
  EXPECT_TRUE(dev.exists("/logger/kernlog_1"));
  EXPECT_TRUE(dev.exists("/logger/mainlog_1"));
}

TEST(SilentDf, NoReclaimNoEndAndNoRotationUntilTheTotalIsRead) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.write_file("/logger/kernlog_0", "old");
  // 20 MB: past the rotation limit of a 24 MB partition once it is known.
  Holder kernel(dev.path("/logger/kernlog_1"));
  Holder main(dev.path("/logger/mainlog_1"));
  ASSERT_EQ(truncate(dev.path("/logger/kernlog_1").c_str(), 20 << 20), 0);
  // df prints nothing for its first seven runs, then a partition with room.
  dev.write_file("/dev/df-late",
                 df_line("/logger", "24.0M", "14.0M", "10.0M") + df_line("/data", "2.0G", "1.0G", "1.0G"));
  dev.tool("df",
           "f=\"$PRIVLOG_ROOT/dev/df-calls\"\nn=$(/bin/cat \"$f\" 2>/dev/null || echo 0)\n"
           "n=$((n + 1))\necho $n > \"$f\"\n"
           "[ $n -ge 8 ] && exec /bin/cat \"$PRIVLOG_ROOT/dev/df-late\"\nexit 0");
  dev.write_int("/logger/flag", 1);
  // The monitor runs on; the limit stops it.
  EXPECT_EQ(run_bounded(dev, {"private"}, "", 3), 124);

  std::vector<std::string> log = dev.log_messages();
  auto first = [&](const std::string& prefix, size_t from = 0) {
    auto it = std::find_if(log.begin() + static_cast<long>(from), log.end(),
                           [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    return static_cast<size_t>(it - log.begin());
  };
  // The start did not reclaim on the failed reading.
  EXPECT_LT(first("start_save_log_to_private_service freeSize=-1"), log.size());
  EXPECT_TRUE(dev.exists("/logger/kernlog_0"));
  size_t watching = first("startMonitor kernelFileName=");
  size_t known = first("totalSize=18874368, size=", watching);
  ASSERT_LT(known, log.size()) << "the total was never read again";
  size_t unknown_polls = 0;
  for (size_t i = watching; i < known; ++i) {
    unknown_polls += log[i].rfind("totalSize=-1, size=", 0) == 0;
    EXPECT_NE(log[i].rfind("start_save_log_to_private_service", 0), 0u) << "rotated at " << i;
  }
  EXPECT_GE(unknown_polls, 2u);
  EXPECT_LT(first("startMonitor size=20971520, freeSize=-1", watching), known);
  // Once known, the 20 MB file is past the limit: a rotation.
  EXPECT_LT(first("start_save_log_to_private_service", known), log.size());
  EXPECT_TRUE(kernel.alive());
  EXPECT_TRUE(main.alive());
}

}  // namespace
