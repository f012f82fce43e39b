// The export as the device runs it: the request service's user (system,
// uid 1000) with exactly the ambient capabilities privlog.rc gives it, the
// simulator's own tools, and a capture file held open by a process of the
// log user (uid 1007), as a capture service holds the file it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "support/hostile_world.h"
#include "support/sandbox.h"

using testing_support::Sandbox;
using namespace testing_support::hostile;

namespace {

constexpr uid_t kSystemUid = 1000;
constexpr uid_t kLogUid = 1007;
constexpr uid_t kLogCopyAppUid = 10055;
constexpr uid_t kControllerUid = 10054;
const char kSetpriv[] = "/usr/bin/setpriv";

std::string controller_dir() {
  const std::string ops = kOps;
  return ops.substr(0, ops.rfind('/'));
}

// The capabilities line of |service| in privlog.rc, as setpriv's list:
// "+dac_override,+chown".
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

// A process of uid 1007 holding |host_path| open: opened first, then the
// user dropped, as init starts a capture service that opens its file.
class ForeignHolder {
 public:
  ForeignHolder(const std::string& host_path, uid_t uid) {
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
  ~ForeignHolder() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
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

 private:
  pid_t pid_ = -1;
};

// The device's folders as a phone has them: open to search, each app's
// directory its own and closed to others; the simulator's own tools.
void lay_out_as_a_phone(Sandbox& dev) {
  use_toolbox(dev);
  std::string toolbox = std::string(PRIVLOG_BIN_DIR) + "/privlog-toolbox";
  for (const char* t : {"chown", "df"}) {
    std::string p = dev.path(std::string("/system/bin/") + t);
    unlink(p.c_str());
    ASSERT_EQ(symlink(toolbox.c_str(), p.c_str()), 0);
  }
  ASSERT_EQ(chmod(dev.root().c_str(), 0755), 0);
  dev.make_dir(kCopyDir + "cache");
  for (const std::string& d : {kCopyDir, kCopyDir + "cache"})
    ASSERT_EQ(chown(dev.path(d).c_str(), kLogCopyAppUid, kLogCopyAppUid), 0);
  ASSERT_EQ(chmod(dev.path(kCopyDir).c_str(), 0700), 0);
  ASSERT_EQ(chown(dev.path(controller_dir()).c_str(), kControllerUid, kControllerUid), 0);
  ASSERT_EQ(chmod(dev.path(controller_dir()).c_str(), 0700), 0);
}

// privlog as privlog_request runs it: uid 1000 with exactly the rc's
// capabilities, ambient so the tools it starts have them too.
Sandbox::Result run_as_request_service(Sandbox& dev) {
  const std::string caps = rc_capabilities("privlog_request");
  EXPECT_FALSE(caps.empty());
  std::string id = std::to_string(kSystemUid);
  return dev.run_program({kSetpriv, "--reuid=" + id, "--regid=" + id, "--clear-groups",
                          "--inh-caps=" + caps, "--ambient-caps=" + caps, PRIVLOG_BIN});
}

TEST(RequestService, ExportKeepsTheFileAnotherUsersServiceHolds) {
  if (geteuid() != 0) GTEST_SKIP() << "setpriv needs root";
  Sandbox dev;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(dev));
  // The capture files belong to the capture services' user.
  for (const char* n : {"kernlog_1", "mainlog_1"}) {
    std::string f = std::string("/logger/") + n;
    dev.write_file(f, n);
    ASSERT_EQ(chown(dev.path(f).c_str(), kLogUid, kLogUid), 0);
    ASSERT_EQ(chmod(dev.path(f).c_str(), 0640), 0);
  }
  ForeignHolder holder(dev.path("/logger/kernlog_1"), kLogUid);
  ASSERT_TRUE(holder.running_as(kLogUid));
  dev.write_int(kOps, 0x08);

  auto r = run_as_request_service(dev);
  ASSERT_EQ(r.status, 1) << r.err;

  EXPECT_TRUE(dev.exists("/logger/kernlog_1")) << "held by uid 1007, deleted all the same";
  EXPECT_FALSE(dev.exists("/logger/mainlog_1"));
  for (const char* n : {"kernlog_1", "mainlog_1"}) {
    EXPECT_EQ(dev.read_file(kCopyDir + n), n);
    struct stat st;
    ASSERT_EQ(lstat(dev.path(kCopyDir + n).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kLogCopyAppUid) << n;
  }
  EXPECT_EQ(dev.read_int(kOps), 0);
}

// The replies land in the controller app's closed directory, which only
// the service's DAC_OVERRIDE opens: an existence test by the real uid
// alone would find no reply file there and answer nothing.
TEST(RequestService, RepliesReachTheControllerAppsClosedDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "setpriv needs root";
  Sandbox dev;
  ASSERT_NO_FATAL_FAILURE(lay_out_as_a_phone(dev));
  const std::string result = controller_dir() + "/result.txt";
  struct Case {
    int word;
    int reply;
  };
  dev.write_int("/logger/flag", 1);
  for (Case c : {Case{0x40, 24}, Case{0x10, 1}}) {
    dev.write_int(result, -7);
    ASSERT_EQ(chown(dev.path(result).c_str(), kControllerUid, kControllerUid), 0);
    ASSERT_EQ(chmod(dev.path(result).c_str(), 0600), 0);
    dev.write_int(kOps, c.word);
    auto r = run_as_request_service(dev);
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(dev.read_int(result), c.reply) << "request " << c.word;
    EXPECT_EQ(dev.read_int(kOps), 0) << "request " << c.word;
  }
}

}  // namespace
