// Faults: a destination that fills mid-copy, a source that vanishes during
// the export, a holder that cannot be killed, and a df that prints nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/capture_device.h"
#include "support/case_name.h"
#include "support/df_sequence.h"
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

namespace {

using testing_support::CaptureDevice;
using testing_support::count_prefix;
using testing_support::data_df;
using testing_support::DfSequence;
using testing_support::logger_df;

const char kCopyDirHost[] = "\"$PRIVLOG_ROOT/data/data/com.kestronvel.logcopyservice\"";

// Puts |body| before the stand-in |name|: it runs first, each time.
void before_tool(const Sandbox& dev, const std::string& name, const std::string& body) {
  std::string tool = dev.path("/system/bin/" + name);
  ASSERT_EQ(rename(tool.c_str(), (tool + ".real").c_str()), 0);
  dev.tool(name, body + "\nexec \"$PRIVLOG_ROOT/system/bin/" + name + ".real\" \"$@\"");
}

// The owner listing, run by the copier after its first copy: the place
// where the app (which owns the copier's uid) acts on its copies.
void at_owner_listing(const Sandbox& dev, const std::string& script) {
  before_tool(dev, "ls", std::string("D=") + kCopyDirHost + "\n[ \"$1\" != -al ] || { " + script + "; }");
}

const char kStopCopier[] = "kill -STOP $PPID";

// The app owns the uid of privlog's child in its directory and may stop
// it: privlog gives up on it within its bound, kills it, keeps every
// source and says why, and the request word is still cleared.
TEST(StoppedChild, ExportKillsTheCopierAndKeepsEverySource) {
  Sandbox dev;
  DeviceTools tools(dev);
  for (const char* n : {"kernlog_1", "mainlog_1"}) dev.write_file(std::string("/logger/") + n, n);
  at_owner_listing(dev, kStopCopier);
  dev.write_int(kOps, 0x08);
  ASSERT_EQ(run_bounded(dev), 1);
  EXPECT_TRUE(dev.exists("/logger/kernlog_1"));
  EXPECT_TRUE(dev.exists("/logger/mainlog_1"));
  auto log = dev.log_messages();
  EXPECT_EQ(count_prefix(log, "app directory " + kCopyDir + ": child "), 1);
  for (const char* n : {"kernlog_1", "mainlog_1"}) {
    EXPECT_EQ(count_prefix(log, std::string("copy_all_log_to_sdcard kept /logger/") + n +
                                    ": the app's child was stopped (killed)\n"), 1) << n;
  }
  EXPECT_EQ(dev.read_int(kOps), 0);
}

// The controller app's child, stopped while privlog reads df for a size
// reply: the run ends, the child killed, and nothing is written for it.
TEST(StoppedChild, RequestRunEnds) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.write_int(kResult, 7);
  dev.write_file("/dev/df-text", df_line("/logger", "24.0M", "14.0M", "10.0M"));
  dev.tool("df", "for s in /proc/[0-9]*/status; do\n"
                 "  /bin/grep -q \"^PPid:[[:space:]]*$PPID\\$\" \"$s\" && "
                 "/bin/grep -q \"^Uid:[[:space:]]*10054\" \"$s\" && { p=${s%/status}; kill -STOP ${p#/proc/}; }\n"
                 "done\nexec /bin/cat \"$PRIVLOG_ROOT/dev/df-text\"");
  dev.write_int(kOps, 0x20);
  ASSERT_EQ(run_bounded(dev), 1);
  EXPECT_EQ(count_prefix(dev.log_messages(),
                         "app directory /data/data/com.kestronvel.loggerservice/: child "), 1);
  EXPECT_EQ(dev.read_int(kResult), 7);
}

struct ArchiveCase {
  const char* name;
  const char* listing;  // what the app does at each copier's owner listing
  bool placed;          // a whole copy in place in the end
  const char* cause;    // of the line for the file removed without its copy
};

using testing_support::operator<<;

class ArchiveRetry : public ::testing::TestWithParam<ArchiveCase> {};

// The archive copy that failed is tried once more with a new copier; when
// that fails too the file goes all the same (room first) with a line that
// names it and the cause.
TEST_P(ArchiveRetry, SecondCopierOrALineForTheFile) {
  const ArchiveCase& c = GetParam();
  CaptureDevice d;
  d.capture_file("kernlog_1", 0, "k1");
  d.dev.tool_prints("df", logger_df(100, 3) + data_df(500));
  at_owner_listing(d.dev, c.listing);
  ASSERT_EQ(d.boot().status, 1);
  EXPECT_FALSE(d.dev.exists("/logger/kernlog_1"));
  EXPECT_EQ(exists_node(d.dev, kCopyDir + "kernlog_1"), c.placed);
  if (c.placed) EXPECT_EQ(d.dev.read_file(kCopyDir + "kernlog_1"), "k1");
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_prefix(log, "freeLoggerPartitionSpace archive copy of /logger/kernlog_1 failed: "), 1);
  EXPECT_EQ(count_prefix(log, "freeLoggerPartitionSpace /logger/kernlog_1 removed without its archive copy: " +
                                  std::string(c.cause ? c.cause : "") + "\n"),
            c.cause ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ArchiveRetry,
    ::testing::Values(
        ArchiveCase{"fails_once", "[ -e \"$D/.once\" ] || { : > \"$D/.once\"; /bin/rm \"$D/kernlog_1\"; }", true, nullptr},
        ArchiveCase{"fails_twice", "/bin/rm \"$D/kernlog_1\"", false, "its copy is not the app's"},
        // Stopped once its copy was placed, so never known to be durable.
        ArchiveCase{"copier_stopped", kStopCopier, true, "the app's child was stopped (killed)"}),
    testing_support::CaseName());

struct ReadingCase {
  const char* name;
  std::vector<std::string> df;  // df's output, run by run
  bool archived;
  int failedLines;  // "reading of /data failed"
};

class DataReading : public ::testing::TestWithParam<ReadingCase> {};

// A failed reading of /data is no "no room": read again once, and if it
// stays unknown the archive copy is tried (and the failure logged).
TEST_P(DataReading, UnknownRoomStillTriesTheArchive) {
  const ReadingCase& c = GetParam();
  CaptureDevice d;
  d.capture_file("kernlog_1", 0, "k1");
  DfSequence df(d.dev, c.df);
  ASSERT_EQ(d.boot().status, 1);
  EXPECT_FALSE(d.dev.exists("/logger/kernlog_1"));
  EXPECT_EQ(exists_node(d.dev, kCopyDir + "kernlog_1"), c.archived);
  EXPECT_EQ(count_prefix(d.dev.log_messages(), "freeLoggerPartitionSpace reading of /data failed"),
            c.failedLines);
}

// The start's reading serves its pass's /data too; the pass reads again
// once when that reading has none.
INSTANTIATE_TEST_SUITE_P(
    Faults, DataReading,
    ::testing::Values(ReadingCase{"unreadable", {logger_df(100, 3)}, true, 1},
                      ReadingCase{"unreadable_once", {logger_df(100, 3), logger_df(100, 3) + data_df(500)},
                                  true, 0},
                      ReadingCase{"no_room", {logger_df(100, 3) + data_df(50)}, false, 0}),
    testing_support::CaseName());

// Temporaries of copiers killed in an earlier boot go as the next boot
// starts, even with nothing to reclaim or export: a dead writer's, and one
// written before this boot whatever process has its number now.  A live
// copier's of this boot stays.
TEST(BootStart, RemovesTheTemporariesOfDeadCopiers) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.write_int("/logger/flag", 0);
  pid_t dead = fork();
  if (dead == 0) _exit(0);
  ASSERT_GT(dead, 0);
  waitpid(dead, nullptr, 0);
  const std::string deadTemp = kCopyDir + ".privlog-copy." + std::to_string(dead) + ".0";
  const std::string oldTemp = kCopyDir + ".privlog-copy." + std::to_string(getpid()) + ".1";
  const std::string liveTemp = kCopyDir + ".privlog-copy." + std::to_string(getpid()) + ".2";
  for (const std::string& f : {deadTemp, oldTemp, liveTemp}) dev.write_file(f, "x");
  struct timespec now, up;
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &up);
  struct timespec before_boot[2] = {{now.tv_sec - up.tv_sec - 3600, 0}, {now.tv_sec - up.tv_sec - 3600, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dev.path(oldTemp).c_str(), before_boot, AT_SYMLINK_NOFOLLOW), 0);
  ASSERT_EQ(run_bounded(dev, {"private"}), 1);
  EXPECT_FALSE(dev.exists(deadTemp));
  EXPECT_FALSE(dev.exists(oldTemp));
  EXPECT_TRUE(dev.exists(liveTemp));
}

}  // namespace

// A directory access(2) cannot answer for (a link loop stands in for a read
// error) is no missing directory: the log copy app's is still tried, so the
// file goes with a line for its copy; /logger/'s ends the run with a line.
TEST(UnreadableDirectory, AppDirectoryIsTriedAndLogged) {
  CaptureDevice d;
  d.capture_file("kernlog_1", 0, "k1");
  d.dev.tool_prints("df", logger_df(100, 3) + data_df(500));
  const std::string app = d.dev.path(kCopyDir.substr(0, kCopyDir.size() - 1));
  ASSERT_EQ(system(("/bin/rm -rf '" + app + "' && /bin/ln -s '" + app + "' '" + app + "'").c_str()), 0);
  ASSERT_EQ(d.boot().status, 1);
  EXPECT_FALSE(d.dev.exists("/logger/kernlog_1"));
  auto log = d.dev.log_messages();
  EXPECT_GE(count_prefix(log, "freeLoggerPartitionSpace access " + kCopyDir + " failed: "), 1);
  EXPECT_EQ(count_prefix(log, "freeLoggerPartitionSpace /logger/kernlog_1 removed without its archive copy: "), 1);
}

TEST(UnreadableDirectory, LoggerPartitionEndsTheRunWithALine) {
  Sandbox dev;
  DeviceTools tools(dev);
  const std::string logger = dev.path("/logger");
  ASSERT_EQ(system(("/bin/rm -rf '" + logger + "' && /bin/ln -s '" + logger + "' '" + logger + "'").c_str()), 0);
  ASSERT_EQ(run_bounded(dev, {"private"}), 1);
  EXPECT_EQ(count_prefix(dev.log_messages(), "privlog access /logger/ failed: "), 1);
}

namespace {

using testing_support::operator<<;

struct ToolDeathCase {
  const char* name;
  const char* tool;
  const char* body;  // the tool's script; $REAL runs the stand-in it replaces
  const char* line;  // the line that names the tool and the cause
};

class ToolDeath : public ::testing::TestWithParam<ToolDeathCase> {};

// A tool killed before its output was read is logged by name and cause:
// the reading it gave then counts for nothing.
TEST_P(ToolDeath, IsLoggedByNameAndCause) {
  const ToolDeathCase& c = GetParam();
  CaptureDevice d;
  d.capture_file("kernlog_1", 0, "k1");
  d.dev.tool_prints("df", logger_df(100, 3) + data_df(500));
  const std::string bin = d.dev.path("/system/bin/");
  ASSERT_EQ(rename((bin + c.tool).c_str(), (bin + c.tool + ".real").c_str()), 0);
  d.dev.tool(c.tool, std::string("REAL=\"$0.real\"\n") + c.body);
  d.boot();
  EXPECT_GE(count_prefix(d.dev.log_messages(), c.line), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ToolDeath,
    ::testing::Values(
        ToolDeathCase{"df_killed", "df", "kill -9 $$", "DfSnapshot df failed: killed by signal 9\n"},
        ToolDeathCase{"reclaim_ls_killed", "ls",
                      "[ \"$*\" = /logger/ ] && [ -e \"$0.seen\" ] && kill -9 $$\n"
                      "[ \"$*\" = /logger/ ] && : > \"$0.seen\"\nexec \"$REAL\" \"$@\"",
                      "findOldestFileName ls /logger/ failed: killed by signal 9\n"}),
    testing_support::CaseName());

}  // namespace

namespace {

// A request word that cannot be read, and its clearing that cannot be
// written, are each logged: otherwise the request is dropped unseen.
TEST(UnreadableRequest, ReadAndClearFailuresAreLogged) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.make_dir(kOps);
  ASSERT_EQ(run_bounded(dev), 1);
  auto log = dev.log_messages();
  EXPECT_EQ(count_prefix(log, "handlerOps read " + std::string(kOps) + " failed: "), 1);
  EXPECT_EQ(count_prefix(log, "handlerOps write " + std::string(kOps) + " failed: "), 1);
}

}  // namespace
