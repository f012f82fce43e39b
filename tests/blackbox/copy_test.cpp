// File copy and its hand-over to the log copy app: the flag reply, the
// owner lookup, planted links and names, and reaping over many hand-overs.
#include <dirent.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <thread>
#include <random>
#include <string>
#include <vector>

#include "files/copy.h"
#include "support/capture_device.h"
#include "support/case_name.h"
#include "support/df_sequence.h"
#include "support/device_tools.h"
#include "support/sandbox.h"
#include "support/traced_calls.h"

using testing_support::CaseName;
using testing_support::DeviceTools;
using testing_support::Sandbox;
using testing_support::ScopedRoot;

namespace {

using testing_support::operator<<;  // cases print as their names

const std::string kCopyDir = "/data/data/com.kestronvel.logcopyservice/";
const char kOps[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
const char kResult[] = "/data/data/com.kestronvel.loggerservice/result.txt";

size_t count_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::count_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Tools that leave a mark if a name ever runs as a command.
void plant_markers(const Sandbox& dev) {
  for (const char* tool : {"touch", "reboot"}) {
    dev.tool(tool, std::string("/usr/bin/touch \"$PRIVLOG_ROOT/dev/ran-") + tool + "\"");
  }
}

void expect_no_marker(const Sandbox& dev) {
  EXPECT_FALSE(dev.exists("/dev/ran-touch"));
  EXPECT_FALSE(dev.exists("/dev/ran-reboot"));
  EXPECT_FALSE(dev.exists("/x"));
}

// The reply is the flag's integer and never more: a flag file grown to any
// size (sparse here) must not fill result.txt and /data with it.  A short
// flag gives what it holds.
TEST(FlagReply, CopiesTheFlagsFourBytesIntoTheReplyWithoutHandOver) {
  Sandbox dev;
  DeviceTools tools(dev);
  const std::string flag("\x01\x00\x00\x00\x07", 5);
  dev.write_file("/logger/flag", flag);
  ASSERT_EQ(truncate(dev.path("/logger/flag").c_str(), 64 << 20), 0);
  // The reply is the app's file: rewritten in place, it keeps its owner
  // and mode.
  dev.write_file(kResult, "old reply bytes");
  const bool root = geteuid() == 0;
  if (root) ASSERT_EQ(chown(dev.path(kResult).c_str(), 10054, 10054), 0);
  ASSERT_EQ(chmod(dev.path(kResult).c_str(), 0660), 0);
  struct stat before;
  ASSERT_EQ(stat(dev.path(kResult).c_str(), &before), 0);
  dev.write_int(kOps, 0x10);
  dev.run();
  struct stat st;
  ASSERT_EQ(stat(dev.path(kResult).c_str(), &st), 0);
  ASSERT_EQ(st.st_size, 4);
  EXPECT_EQ(dev.read_file(kResult), flag.substr(0, 4));
  EXPECT_EQ(st.st_ino, before.st_ino);
  if (root) EXPECT_EQ(st.st_uid, 10054u);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  dev.write_file("/logger/flag", "\x01");
  dev.write_int(kOps, 0x10);
  dev.run();
  EXPECT_EQ(dev.read_file(kResult), "\x01");
  EXPECT_TRUE(tools.chown_calls().empty());
  EXPECT_EQ(count_prefix(dev.log_messages(), "copyFile111"), 0u);
}

TEST(FlagReply, MissingFlagLeavesTheReplyAlone) {
  Sandbox dev;
  dev.write_int(kOps, 0x10);
  dev.run();
  EXPECT_FALSE(dev.exists(kResult));
  dev.write_int(kResult, 77);
  dev.write_int(kOps, 0x10);
  dev.run();
  EXPECT_EQ(dev.read_int(kResult), 77);
}

TEST(FlagReply, PlantedReplyLinkIsNotFollowed) {
  Sandbox dev;
  dev.write_int("/logger/flag", 1);
  dev.write_file("/logger/victim", "keep");
  dev.symlink(dev.path("/logger/victim"), kResult);
  dev.write_int(kOps, 0x10);
  dev.run();
  EXPECT_EQ(dev.read_file("/logger/victim"), "keep");
}

struct OwnerRun {
  const char* name;
  const char* owner;
  const char* uid_name;  // nullptr: refused, no name at all
};

class HandOverOwner : public ::testing::TestWithParam<OwnerRun> {};

// The export looks the owner up once, from the app's own "cache" entry (a
// copy whose name holds "cache" lists before it, owned by privlog), and
// logs each copy's hand-over line with it; no chown runs, since the copies
// are the app's from their creation.  A word that cannot be a user's name
// is refused and shown nowhere.
TEST_P(HandOverOwner, ListsTheAppDirectoryOnceAndRunsNoChown) {
  const OwnerRun& c = GetParam();
  Sandbox dev;
  DeviceTools tools(dev);
  dev.make_dir(kCopyDir + "cache");
  tools.set_owner(kCopyDir + "cache", c.owner);
  // A faked owner must not run anything.
  dev.tool("tch", "/usr/bin/touch '" + dev.path("/logger/pwned") + "'");
  const std::vector<std::string> names{"bkernlog_cache", "kernlog_1", "mainlog_1"};
  for (const std::string& n : names) dev.write_file("/logger/" + n, n);
  dev.write_int(kOps, 0x08);
  dev.run();

  std::string owner8 = (std::string(c.owner) + "        ").substr(0, 8);
  std::string uid_name = c.uid_name ? c.uid_name : "";
  auto log = dev.log_messages();
  EXPECT_EQ(count_prefix(log, "getLogCopyServiceUserIdName ret=" + owner8 + ", UidName=" + uid_name + "\n"),
            c.uid_name ? 1u : 0u);
  EXPECT_EQ(count_prefix(log, "getLogCopyServiceUserIdName ret=" + owner8 + " refused: not a user name\n"),
            c.uid_name ? 0u : 1u);
  std::string user = uid_name + ":" + uid_name;
  // Each copy keeps its own line, with the command that once handed it over.
  for (const std::string& n : names) {
    std::string d = kCopyDir + n;
    EXPECT_EQ(count_prefix(log, "copyFile111 cmd=chown -h " + user + " " + d +
                                    ",   desPath= " + d + ", UidName=" + uid_name + "\n"),
              1u);
    EXPECT_EQ(dev.read_file(d), n);
    EXPECT_FALSE(dev.exists("/logger/" + n));
  }
  EXPECT_TRUE(tools.chown_calls().empty());
  EXPECT_FALSE(dev.exists("/logger/pwned"));
}

INSTANTIATE_TEST_SUITE_P(Owners, HandOverOwner,
                         ::testing::Values(OwnerRun{"app", "u0_a55", "u0_a55"},
                                           OwnerRun{"letter_last", "u0_a5x", "u0_a5"},
                                           OwnerRun{"system", "system", "sy"},
                                           // A user without a name shows as its number.
                                           OwnerRun{"number", "10055", "10055"},
                                           OwnerRun{"backquotes", "u`tch`1", nullptr},
                                           // A forged line's word, as chown would take an option.
                                           OwnerRun{"option", "-Rfh", nullptr}),
                         CaseName());

// An owner listing that ends early, or cuts the entry's line where it was
// killed, names nobody: its end is logged and the copies go on.
TEST(HandOver, ListingThatEndsEarlyNamesNoOwner) {
  for (const auto& [script, why] : std::vector<std::pair<std::string, std::string>>{
           {"/usr/bin/printf 'drwxr-x--x  2 u0_a55   u0_a55       4096 2026-12-21 13:03 cache'; kill -KILL $$",
            "killed by signal 9"},
           {"exit 2", "exit status 2"},
           {"exit 0", "no cache entry"}}) {
    Sandbox dev;
    dev.write_file("/logger/kernlog_1", "k");
    dev.tool("ls", "[ \"$1\" = -al ] && { " + script + "; }\n/usr/bin/printf 'kernlog_1\\n'");
    dev.write_int(kOps, 0x08);
    dev.run();
    auto log = dev.log_messages();
    EXPECT_EQ(count_prefix(log, "getLogCopyServiceUserIdName ls -al /data/data/com.kestronvel.logcopyservice/ failed: " +
                                    why + "\n"),
              1u)
        << script;
    EXPECT_EQ(count_prefix(log, "getLogCopyServiceUserIdName ret="), 0u) << script;
    EXPECT_EQ(dev.read_file(kCopyDir + "kernlog_1"), "k") << script;
  }
}

TEST(CopyFile, CopiesEveryByteAndHandsTheCopyOver) {
  Sandbox dev;
  DeviceTools tools(dev);
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  std::mt19937 rng(7);
  for (char& b : bytes) b = static_cast<char>(rng());
  dev.write_file("/logger/mainlog_3", bytes);
  ScopedRoot root(dev);
  EXPECT_TRUE(copyFile("/logger/mainlog_3", (kCopyDir + "mainlog_3").c_str()));
  EXPECT_EQ(dev.read_file(kCopyDir + "mainlog_3"), bytes);
  if (geteuid() == 0) {
    // The app's from its creation, written by privlog as the app's user.
    struct stat st;
    ASSERT_EQ(stat(dev.path(kCopyDir + "mainlog_3").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, testing_support::kLogCopyAppUid);
    EXPECT_EQ(st.st_gid, testing_support::kLogCopyAppUid);
  }

  // An empty source still gives a copy, handed over.
  dev.write_file("/logger/kernlog_0", "");
  EXPECT_TRUE(copyFile("/logger/kernlog_0", (kCopyDir + "kernlog_0").c_str()));
  EXPECT_TRUE(dev.exists(kCopyDir + "kernlog_0"));
  EXPECT_TRUE(tools.chown_calls().empty());
  EXPECT_EQ(count_prefix(dev.log_messages(), "copyFile111 cmd=chown -h "), 2u);
}

TEST(CopyFile, FailureIsReportedAndTouchesNothing) {
  Sandbox dev;
  DeviceTools tools(dev);
  ScopedRoot root(dev);
  EXPECT_FALSE(copyFile("/logger/kernlog_none", (kCopyDir + "kernlog_none").c_str()));
  EXPECT_FALSE(dev.exists(kCopyDir + "kernlog_none"));
  dev.write_file("/logger/kernlog_1", "x");
  EXPECT_FALSE(copyFile("/logger/kernlog_1", "/data/data/missing/kernlog_1"));
  // A path too long to hand over whole is not copied at all.
  std::string longDes = kCopyDir + "kernlog_" + std::string(220, 'a');
  EXPECT_FALSE(copyFile("/logger/kernlog_1", longDes.c_str()));
  EXPECT_TRUE(tools.chown_calls().empty());
}

TEST(CopyFile, PlantedLinksAreNeverFollowed) {
  Sandbox dev;
  DeviceTools tools(dev);
  if (geteuid() == 0) tools.chown_as(65534, 65534);
  dev.write_file("/logger/kernlog_1", "capture");
  dev.write_file("/logger/victim", "precious");
  struct stat before;
  ASSERT_EQ(stat(dev.path("/logger/victim").c_str(), &before), 0);
  // The app plants a link where the copy goes, and a FIFO.
  dev.symlink(dev.path("/logger/victim"), kCopyDir + "kernlog_1");
  ASSERT_EQ(mkfifo(dev.path(kCopyDir + "mainlog_1").c_str(), 0666), 0);
  // And a link on the partition names a file outside it.
  dev.write_file("/dev/secret", "secret");
  dev.symlink(dev.path("/dev/secret"), "/logger/kernlog_2");

  ScopedRoot root(dev);
  EXPECT_FALSE(copyFile("/logger/kernlog_1", (kCopyDir + "kernlog_1").c_str()));
  EXPECT_FALSE(copyFile("/logger/kernlog_1", (kCopyDir + "mainlog_1").c_str()));
  EXPECT_FALSE(copyFile("/logger/kernlog_2", (kCopyDir + "kernlog_2").c_str()));

  EXPECT_EQ(dev.read_file("/logger/victim"), "precious");
  struct stat after;
  ASSERT_EQ(stat(dev.path("/logger/victim").c_str(), &after), 0);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_FALSE(dev.exists(kCopyDir + "kernlog_2"));
  EXPECT_TRUE(tools.chown_calls().empty());
}

TEST(CopyFile, HostileNamesAreCopiedWholeAndRunNothing) {
  Sandbox dev;
  DeviceTools tools(dev);
  plant_markers(dev);
  const std::vector<std::string> names = {"kernlog_$(touch x)", "kernlog_;reboot",
                                          "kernlog_'q'`reboot`", "kernlog_ a\"b\\c"};
  ScopedRoot root(dev);
  for (const std::string& name : names) {
    dev.write_file("/logger/" + name, name);
    EXPECT_TRUE(copyFile(("/logger/" + name).c_str(), (kCopyDir + name).c_str())) << name;
    EXPECT_EQ(dev.read_file(kCopyDir + name), name);
    EXPECT_EQ(count_prefix(dev.log_messages(), "copyFile111 cmd=chown -h : " + kCopyDir + name + ",   desPath= "),
              1u) << name;
  }
  EXPECT_TRUE(tools.chown_calls().empty());
  expect_no_marker(dev);
}

// Reclamation's archive copy is as durable as the export's before its
// source goes: its bytes on disk before its name, then the directory's
// entry.  It is flushed alone: a flush of all of /data would wait on every
// app's writes.
TEST(CopyFile, ReclamationsArchiveIsOnDiskBeforeItsSourceGoes) {
  testing_support::CaptureDevice d;
  d.capture_file("kernlog_1", 0, "k1");
  // 3 MB free on the partition, /data with room for the archive.
  d.dev.tool_prints("df", testing_support::logger_df(100, 3) + testing_support::data_df(500));
  testing_support::TracedRun t = testing_support::traced_run(d.dev, {"private"}, {{"PRIVLOG_TIME_SCALE", "0.0001"}});
  ASSERT_EQ(t.status, 1) << t.err;
  using testing_support::find_call;
  const auto& calls = t.calls;
  // The copier names its copy in its own opening of the directory (not
  // privlog's, O_PATH, which only looks at its owner; nor that of the
  // boot start's child, which clears dead copiers' temporaries).
  size_t placed = find_call(calls, 0, {"renameat(", ".privlog-copy.", "\"kernlog_1\"", "= 0"});
  ASSERT_NE(placed, std::string::npos) << t.text();
  size_t at = calls[placed].find("renameat(") + 9;
  std::string dirFd = calls[placed].substr(at, calls[placed].find(',', at) - at);
  size_t dir = find_call(calls, 0, {"openat(", "logcopyservice\"", "O_CLOEXEC|O_DIRECTORY) = " + dirFd});
  ASSERT_NE(dir, std::string::npos) << t.text();
  ASSERT_LT(dir, placed);
  size_t created = find_call(calls, dir, {"openat(" + dirFd + ",", ".privlog-copy.", "O_CREAT|O_EXCL"});
  ASSERT_NE(created, std::string::npos) << t.text();
  std::string tempFd = calls[created].substr(calls[created].rfind("= ") + 2);
  size_t flushed = find_call(calls, created, {"fsync(" + tempFd + ")", "= 0"});
  EXPECT_LT(flushed, placed) << t.text();
  EXPECT_EQ(find_call(calls, 0, {"syncfs("}), std::string::npos) << t.text();
  size_t dirSynced = find_call(calls, placed, {"fsync(" + dirFd + ")", "= 0"});
  ASSERT_NE(dirSynced, std::string::npos) << t.text();
  EXPECT_EQ(find_call(calls, 0, {"unlink", "/logger/kernlog_1\""}),
            find_call(calls, dirSynced, {"unlink", "/logger/kernlog_1\"", "= 0"}))
      << t.text();
  EXPECT_NE(find_call(calls, 0, {"unlink", "/logger/kernlog_1\"", "= 0"}), std::string::npos) << t.text();
  EXPECT_EQ(d.dev.read_file(kCopyDir + "kernlog_1"), "k1");
}

// privlog becomes an app directory's owner only when that is an app's
// user: a directory of a system user (or a link in its place) is refused,
// logged, and nothing is written there or removed for it.
TEST(AppDirectory, OfASystemUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give the directories owners";
  Sandbox dev;
  DeviceTools tools(dev);
  const std::string controller = "/data/data/com.kestronvel.loggerservice";
  const std::string copies = kCopyDir.substr(0, kCopyDir.size() - 1);
  dev.write_int("/logger/flag", 1);
  dev.write_int(kResult, 77);
  dev.write_int(kOps, 0x10);
  ASSERT_EQ(chown(dev.path(controller).c_str(), 1000, 1000), 0);
  dev.run();
  EXPECT_EQ(dev.read_int(kResult), 77);
  EXPECT_EQ(dev.read_int(kOps), 0x10);
  ASSERT_EQ(chown(dev.path(controller).c_str(), testing_support::kControllerAppUid,
                  testing_support::kControllerAppUid), 0);
  ASSERT_EQ(chown(dev.path(copies).c_str(), 1000, 1000), 0);
  dev.write_file("/logger/kernlog_1", "k");
  dev.write_int(kOps, 0x08);
  dev.run();
  EXPECT_TRUE(dev.exists("/logger/kernlog_1"));
  EXPECT_FALSE(dev.exists(kCopyDir + "kernlog_1"));
  auto log = dev.log_messages();
  EXPECT_EQ(count_prefix(log, "app directory /data/data/com.kestronvel.loggerservice/ refused: owner 1000:1000"), 1u);
  EXPECT_EQ(count_prefix(log, "app directory " + kCopyDir + " refused: owner 1000:1000"), 1u);
}

// The copier keeps only its channel and the log of what privlog held:
// not the controller app's channel, the partition's listing or a source
// of privlog's (only the one it was passed for its copy).  Looked at from
// outside, as root, while its owner listing waits.
TEST(AppDirectory, CopierHoldsOnlyItsChannelAndTheLog) {
  if (geteuid() != 0) GTEST_SKIP() << "the copier's descriptors are readable by root only";
  Sandbox dev;
  DeviceTools tools(dev);
  dev.write_file("/logger/kernlog_1", "k");
  dev.write_file("/logger/mainlog_1", "m");
  const std::string ls = dev.path("/system/bin/ls");
  ASSERT_EQ(rename(ls.c_str(), (ls + ".real").c_str()), 0);
  dev.tool("ls", "D=\"$PRIVLOG_ROOT/data/data/com.kestronvel.logcopyservice\"\n"
                 "[ \"$1\" != -al ] || { echo $PPID $(/bin/readlink /proc/$$/fd/1) > \"$D/.pid\"; i=0\n"
                 "  while [ ! -e \"$D/.go\" ] && [ $i -lt 1000 ]; do /bin/sleep 0.01; i=$((i + 1)); done; }\n"
                 "exec \"$PRIVLOG_ROOT/system/bin/ls.real\" \"$@\"");
  std::vector<std::string> targets;
  std::string ownPipe;
  std::thread watcher([&] {
    const std::string pidFile = dev.path(kCopyDir + ".pid");
    for (int i = 0; i < 1000 && !dev.exists(kCopyDir + ".pid"); ++i) usleep(10000);
    // The copier's pid, and the pipe it reads this listing through.
    std::string line = dev.read_file(kCopyDir + ".pid");
    std::string pid = line.substr(0, line.find(' '));
    ownPipe = line.substr(line.find(' ') + 1, line.find('\n') - line.find(' ') - 1);
    std::string fdDir = "/proc/" + pid + "/fd";
    if (DIR* d = opendir(fdDir.c_str())) {
      while (struct dirent* e = readdir(d)) {
        if (e->d_name[0] == '.' || atoi(e->d_name) < 3) continue;
        char target[4096] = {};
        if (readlink((fdDir + "/" + e->d_name).c_str(), target, sizeof(target) - 1) > 0) targets.push_back(target);
      }
      closedir(d);
    }
    dev.write_file(kCopyDir + ".go", "");
  });
  dev.write_int(kOps, 0x08);
  dev.run();
  watcher.join();
  ASSERT_FALSE(targets.empty());
  std::string all;
  for (const std::string& t : targets) all += t + " ";
  auto count = [&](const std::string& part) {
    return std::count_if(targets.begin(), targets.end(),
                         [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("socket:"), 1) << all;
  EXPECT_EQ(count("pipe:"), count(ownPipe)) << all << "(its own listing's: " << ownPipe << ")";
  EXPECT_LE(count("/logger/"), 1) << all;
  EXPECT_EQ(count("/dev/log/main"), 1) << all;
  EXPECT_FALSE(dev.exists("/logger/kernlog_1"));
}

size_t open_fds() {
  size_t n = 0;
  DIR* d = opendir("/proc/self/fd");
  while (readdir(d)) ++n;
  closedir(d);
  return n;
}

TEST(CopyFile, ThousandHandOversLeaveNoChildAndNoDescriptor) {
  Sandbox dev;
  DeviceTools tools(dev);
  dev.make_dir(kCopyDir + "cache");
  tools.set_owner(kCopyDir + "cache", "u0_a55");
  // A cheap chown: only the reaping is measured here.
  unlink(dev.path("/system/bin/chown").c_str());
  dev.symlink("/bin/true", "/system/bin/chown");
  dev.write_file("/logger/kernlog_1", "k");
  ScopedRoot root(dev);
  std::string des = kCopyDir + "kernlog_1";
  // The first one opens the log, which stays open for the process.
  ASSERT_TRUE(copyFile("/logger/kernlog_1", des.c_str()));
  size_t fds = open_fds();
  for (int i = 1; i < 1000; ++i) ASSERT_TRUE(copyFile("/logger/kernlog_1", des.c_str()));
  EXPECT_EQ(open_fds(), fds);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  auto log = dev.log_messages();
  EXPECT_EQ(count_prefix(log, "copyFile111 cmd=chown -h "), 1000u);
  EXPECT_TRUE(tools.chown_calls().empty());
  EXPECT_LE(count_prefix(log, "getLogCopyServiceUserIdName"), 1u);
}

}  // namespace
