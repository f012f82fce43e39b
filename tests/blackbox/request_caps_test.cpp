// privlog as the device runs it: the services' user and group (log, 1007)
// with exactly the capabilities privlog.rc names, the simulator's own
// tools, /logger/ the log user's, each app's directory closed and its own,
// and capture files held open by processes of the log user, as the
// capture services hold the files they write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "support/capture_device.h"
#include "support/df_sequence.h"
#include "support/hostile_world.h"
#include "support/sandbox.h"

using testing_support::CaptureDevice;
using testing_support::count_line;
using testing_support::kControllerAppUid;
using testing_support::kLogCopyAppUid;
using testing_support::Sandbox;
using testing_support::wait_gone;
using namespace testing_support::hostile;

namespace {

constexpr uid_t kLogUid = 1007;
const char kSetpriv[] = "/usr/bin/setpriv";

std::string controller_dir() {
  const std::string ops = kOps;
  return ops.substr(0, ops.rfind('/'));
}

std::string setpriv_ids(uid_t uid) {
  std::string id = std::to_string(uid);
  return "--reuid=" + id + " --regid=" + id;
}

// The capabilities line of |service| in privlog.rc, as setpriv's list:
// "+setuid,+setgid".
std::string rc_capabilities(const std::string& service) {
  std::ifstream rc(PRIVLOG_SOURCE_DIR "/privlog.rc");
  std::string line, caps;
  bool inside = false;
  while (std::getline(rc, line)) {
    std::istringstream words(line);
    std::string first;
    words >> first;
    if (first == "service" || first == "on") {
      std::string name;
      words >> name;
      inside = first == "service" && name == service;
    } else if (inside && first == "capabilities") {
      for (std::string cap; words >> cap;) {
        std::transform(cap.begin(), cap.end(), cap.begin(), [](unsigned char c) { return std::tolower(c); });
        caps += (caps.empty() ? "+" : ",+") + cap;
      }
    }
  }
  return caps;
}

// A capture service: a process of |uid| holding |host_path| open, opened
// first and the user dropped after, as init starts a service that opens
// its file.
class ServiceHolder {
 public:
  ServiceHolder(const std::string& host_path, uid_t uid) {
    int fd = open(host_path.c_str(), O_RDONLY);
    if (fd < 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      std::string id = std::to_string(uid);
      execl(kSetpriv, kSetpriv, ("--reuid=" + id).c_str(), ("--regid=" + id).c_str(),
            "--clear-groups", "/bin/sleep", "600", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fd);
  }
  ~ServiceHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid() const { return pid_; }
  // Once setpriv has become sleep, the process runs as the other user.
  bool running_as(uid_t uid) const {
    for (int i = 0; i < 500; ++i) {
      struct stat st;
      std::string exe;
      char buf[256] = {};
      ssize_t n = readlink(("/proc/" + std::to_string(pid_) + "/exe").c_str(), buf, sizeof(buf) - 1);
      if (n > 0) exe.assign(buf, static_cast<size_t>(n));
      if (exe == "/usr/bin/sleep" && stat(("/proc/" + std::to_string(pid_)).c_str(), &st) == 0 &&
          st.st_uid == uid)
        return true;
      usleep(10000);
    }
    return false;
  }
  // Reaps a killed holder, which is the test's child.
  bool ended() {
    if (pid_ <= 0) return false;
    for (int i = 0; i < 500; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return true;
      }
      usleep(10000);
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
};

// The device's folders as a phone has them: open to search, /logger/ the
// log user's (log:log 0770), each app's directory its own and closed to
// others; the simulator's own tools.
void lay_out_as_a_phone(Sandbox& dev) {
  use_toolbox(dev);
  std::string toolbox = std::string(PRIVLOG_BIN_DIR) + "/privlog-toolbox";
  for (const char* t : {"chown", "df"}) {
    std::string p = dev.path(std::string("/system/bin/") + t);
    unlink(p.c_str());
    ASSERT_EQ(symlink(toolbox.c_str(), p.c_str()), 0);
  }
  dev.make_dir(kCopyDir + "cache");
  ASSERT_EQ(chmod(dev.path(kCopyDir).c_str(), 0700), 0);
  ASSERT_EQ(chmod(dev.path(controller_dir()).c_str(), 0700), 0);
  ASSERT_EQ(chown(dev.path("/logger").c_str(), kLogUid, kLogUid), 0);
  ASSERT_EQ(chmod(dev.path("/logger").c_str(), 0770), 0);
  // The device's log and properties, written by privlog as the log user.
  dev.make_dir("/dev/log");
  dev.make_dir("/dev/properties");
  for (const char* d : {"/dev/log", "/dev/properties"}) ASSERT_EQ(chown(dev.path(d).c_str(), kLogUid, kLogUid), 0);
}

// A file on the partition as a capture service leaves it: the log user's.
void log_users_file(const Sandbox& dev, const std::string& device_path, const std::string& bytes) {
  dev.write_file(device_path, bytes);
  ASSERT_EQ(chown(dev.path(device_path).c_str(), kLogUid, kLogUid), 0);
  ASSERT_EQ(chmod(dev.path(device_path).c_str(), 0640), 0);
}

// privlog as |service| of privlog.rc runs it: the log user with exactly
// the rc's capabilities, ambient as init gives them to a service that is
// not root, and nothing else in its bounding set.
Sandbox::Result run_as_service(const Sandbox& dev, const std::string& service,
                               std::vector<std::string> args = {},
                               const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const std::string caps = rc_capabilities(service);
  EXPECT_FALSE(caps.empty());
  std::string id = std::to_string(kLogUid);
  std::vector<std::string> argv{"/usr/bin/timeout", "60",
                                kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                "--inh-caps=-all," + caps, "--ambient-caps=-all," + caps,
                                "--bounding-set=-all," + caps, PRIVLOG_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return dev.run_program(argv, env);
}

// Whether the app's user can read |device_path| and finds |bytes| there.
bool app_reads(const Sandbox& dev, const std::string& device_path, const std::string& bytes) {
  std::string id = std::to_string(kLogCopyAppUid);
  auto r = dev.run_program({kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups", "/bin/cat",
                            dev.path(device_path)});
  return r.status == 0 && r.out == bytes;
}

void expect_the_apps_copy(const Sandbox& dev, const std::string& name) {
  struct stat st;
  ASSERT_EQ(lstat(dev.path(kCopyDir + name).c_str(), &st), 0) << name;
  EXPECT_EQ(st.st_uid, kLogCopyAppUid) << name;
  EXPECT_EQ(st.st_gid, kLogCopyAppUid) << name;
  EXPECT_TRUE(app_reads(dev, kCopyDir + name, name)) << name;
}

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "setpriv needs root"

TEST(ServiceIdentity, ExportKeepsTheFileTheServiceHoldsAndGivesTheAppItsCopies) {
  REQUIRE_ROOT();
  Sandbox dev;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(dev));
  for (const char* n : {"kernlog_1", "mainlog_1"}) log_users_file(dev, std::string("/logger/") + n, n);
  ServiceHolder holder(dev.path("/logger/kernlog_1"), kLogUid);
  ASSERT_TRUE(holder.running_as(kLogUid));
  dev.write_int(kOps, 0x08);

  auto r = run_as_service(dev, "privlog_request");
  ASSERT_EQ(r.status, 1) << r.err;

  EXPECT_TRUE(dev.exists("/logger/kernlog_1")) << "held by the capture service, deleted all the same";
  EXPECT_FALSE(dev.exists("/logger/mainlog_1"));
  for (const char* n : {"kernlog_1", "mainlog_1"}) expect_the_apps_copy(dev, n);
  EXPECT_EQ(dev.read_int(kOps), 0);
}

// What each tool of an export runs as: no capability at all (none passes
// on through the ambient set), the partition's listing and lsof as the log
// user, the owner listing as the app's; no chown runs at all.
TEST(ServiceIdentity, ToolsRunWithNoCapability) {
  REQUIRE_ROOT();
  Sandbox dev;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(dev));
  log_users_file(dev, "/logger/kernlog_1", "kernlog_1");
  dev.make_dir("/system/real");
  // A chown that ran would show in the lines.
  dev.tool("chown", "echo chown >> \"$PRIVLOG_ROOT/dev/ids\"");
  for (const char* t : {"ls", "lsof"}) {
    std::string p = dev.path(std::string("/system/bin/") + t);
    ASSERT_EQ(rename(p.c_str(), dev.path(std::string("/system/real/") + t).c_str()), 0);
    // One line a run: the tool, its first argument, its uids and sets;
    // the owner listing's also one of the privlog process that started it.
    std::string caller = std::string(t) != "ls" ? "" :
        "[ \"$1\" = -al ] && {\np=$PPID\nwhile [ \"$p\" -gt 1 ] && [ \"$(/bin/cat /proc/$p/comm)\" != privlog ]; do\n"
        "  p=$(/usr/bin/cut -d' ' -f4 /proc/$p/stat)\ndone\n"
        "{ echo caller; /bin/grep -E '^(Uid|CapInh|CapPrm|CapEff|CapAmb|NoNewPrivs):' /proc/$p/status; } | "
        "/usr/bin/tr -s '\\t\\n' '  ' >> \"$PRIVLOG_ROOT/dev/ids\"; echo >> \"$PRIVLOG_ROOT/dev/ids\"\n}\n";
    dev.tool(t, caller + "{ echo " + t +
                    " \"$1\"; /bin/grep -E '^(Uid|CapPrm|CapEff|CapAmb):' /proc/$$/status; } | "
                    "/usr/bin/tr -s '\\t\\n' '  ' >> \"$PRIVLOG_ROOT/dev/ids\"; echo >> \"$PRIVLOG_ROOT/dev/ids\"\n"
                    "exec \"$PRIVLOG_ROOT/system/real/" + t + "\" \"$@\"");
  }
  // Written by the tools of both users.
  dev.write_file("/dev/ids", "");
  ASSERT_EQ(chmod(dev.path("/dev/ids").c_str(), 0666), 0);
  dev.write_int(kOps, 0x08);
  auto r = run_as_service(dev, "privlog_request");
  ASSERT_EQ(r.status, 1) << r.err;
  const std::string log = std::to_string(kLogUid), app = std::to_string(kLogCopyAppUid);
  auto runs = [](const std::string& tool, const std::string& arg, const std::string& uid) {
    return tool + (arg.empty() ? "" : " " + arg) + " Uid: " + uid + " " + uid + " " + uid + " " + uid +
           " CapPrm: 0000000000000000 CapEff: 0000000000000000 CapAmb: 0000000000000000 \n";
  };
  // The child that wrote the copies and listed the app's directory: the app's
  // user in every id, with no capability in any set it can use, and none
  // to be had from a program it starts.
  const std::string zero = "0000000000000000";
  const std::string child = "caller Uid: " + app + " " + app + " " + app + " " + app + " CapInh: " + zero +
                            " CapPrm: " + zero + " CapEff: " + zero + " CapAmb: " + zero + " NoNewPrivs: 1 \n";
  EXPECT_EQ(dev.read_file("/dev/ids"), runs("ls", "/logger/", log) + child + runs("ls", "-al", app) +
                                           runs("lsof", "", log));
}

// The replies land in the controller app's closed directory, which only
// its own user can enter.
TEST(ServiceIdentity, RepliesReachTheControllerAppsClosedDirectory) {
  REQUIRE_ROOT();
  Sandbox dev;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(dev));
  const std::string result = controller_dir() + "/result.txt";
  struct Case {
    int word;
    int reply;
  };
  log_users_file(dev, "/logger/flag", std::string("\x01\0\0\0", 4));
  dev.tool_prints("df", testing_support::logger_df(100, 42));
  for (Case c : {Case{0x40, 100}, Case{0x20, 42}, Case{0x10, 1}}) {
    dev.write_int(result, -7);
    ASSERT_EQ(chmod(dev.path(result).c_str(), 0600), 0);
    dev.write_int(kOps, c.word);
    auto r = run_as_service(dev, "privlog_request");
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(dev.read_int(result), c.reply) << "request " << c.word;
    EXPECT_EQ(dev.read_int(kOps), 0) << "request " << c.word;
  }
}

// The boot: its start reclaims the two free files (archived for the app),
// leaves the two the services hold, and the monitor, finding no room to
// make, ends capture by ending the services' processes.
TEST(ServiceIdentity, BootReclaimsFreeFilesKeepsHeldOnesAndEndsTheWriters) {
  REQUIRE_ROOT();
  CaptureDevice d;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(d.dev));
  log_users_file(d.dev, "/logger/flag", std::string("\x01\0\0\0", 4));
  for (const char* n : {"kernlog_1", "mainlog_1", "kernlog_2", "mainlog_2"})
    log_users_file(d.dev, std::string("/logger/") + n, n);
  // 3 MB free on the partition however much goes, /data with room.
  d.dev.tool_prints("df", testing_support::logger_df(100, 3) + testing_support::data_df(500));
  std::unique_ptr<ServiceHolder> kern(new ServiceHolder(d.dev.path("/logger/kernlog_2"), kLogUid));
  std::unique_ptr<ServiceHolder> main(new ServiceHolder(d.dev.path("/logger/mainlog_2"), kLogUid));
  ASSERT_TRUE(kern->running_as(kLogUid));
  ASSERT_TRUE(main->running_as(kLogUid));

  auto r = run_as_service(d.dev, "privlog_boot", {"private"}, {{"PRIVLOG_TIME_SCALE", "0.0001"}});
  ASSERT_EQ(r.status, 1) << r.err;

  for (const char* n : {"kernlog_1", "mainlog_1"}) {
    EXPECT_FALSE(d.dev.exists(std::string("/logger/") + n)) << n;
    expect_the_apps_copy(d.dev, n);
  }
  for (const char* n : {"kernlog_2", "mainlog_2"})
    EXPECT_TRUE(d.dev.exists(std::string("/logger/") + n)) << n << ": held, deleted all the same";
  auto log = d.dev.log_messages();
  EXPECT_EQ(count_line(log, "startMonitor exit , size is over than 5M, and kill logcat service"), 1);
  EXPECT_TRUE(kern->ended()) << "the kernel capture service still runs";
  EXPECT_TRUE(main->ended()) << "the main capture service still runs";
}

}  // namespace
