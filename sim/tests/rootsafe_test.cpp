// rootsafe_test.cpp - as root, the simulator gives nothing to whoever can
// write a device folder: it refuses a folder that others may write, saying
// which and why, and what was planted while they could (links to root's
// files, a FIFO, a process of their own recorded as the box) leaves root's
// files and processes as they were.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "common/box.h"
#include "common/exec_args.h"
#include "device.h"
#include "support/case_name.h"

extern char** environ;

namespace {

using simtest::Device;
using simtest::Outcome;
using testing_support::operator<<;  // cases print as their names

// A user of the build machine with no part in any device, and the
// controller app's user.
constexpr uid_t kOther = 4242;
constexpr uid_t kControllerApp = 10054;
constexpr char kController[] = "/data/data/com.kestronvel.loggerservice";

Outcome as_user(uid_t uid, const std::string& script) {
  std::string id = std::to_string(uid);
  return simtest::run({"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups", "/bin/sh", "-c", script});
}

std::string parent_of(const std::string& path) { return path.substr(0, path.rfind('/')); }

// Root's own things in a folder only root can enter: a file and a folder
// that nothing of a device may change.
class RootsOwn {
 public:
  RootsOwn() {
    char t[] = "/tmp/rootsafe-XXXXXX";
    if (!mkdtemp(t)) return;
    dir_ = t;
    file_ = dir_ + "/secret";
    folder_ = dir_ + "/private.d";
    simtest::spit(file_, kText);
    chmod(file_.c_str(), 0600);
    mkdir(folder_.c_str(), 0700);
  }
  ~RootsOwn() { simtest::run({"/bin/rm", "-rf", dir_}); }
  const std::string& file() const { return file_; }
  const std::string& folder() const { return folder_; }
  // Empty while untouched, else what changed.
  std::string changed() const {
    struct stat f, d;
    if (stat(file_.c_str(), &f) != 0 || stat(folder_.c_str(), &d) != 0) return "gone";
    if (simtest::slurp(file_) != kText) return "the file now holds '" + simtest::slurp(file_) + "'";
    if ((f.st_mode & 07777) != 0600 || (d.st_mode & 07777) != 0700) return "a mode changed";
    if (!simtest::list_dir(folder_).empty()) return "the folder got " + simtest::list_dir(folder_)[0];
    return "";
  }

 private:
  static constexpr const char* kText = "root's own\n";
  std::string dir_, file_, folder_;
};

Outcome boot_briefly(const Device& dev, bool real = false) {
  std::vector<std::string> args{"boot", dev.root(), "--time-scale", "0.01", "--seconds", "0.5"};
  if (real) args.push_back("--real");
  return dev.devsim(args);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RootRoutes, LinkAtBootLockReachesNoFileOfRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  RootsOwn own;
  const std::string sim_dir = dev.root() + "/dev/sim";
  ASSERT_EQ(chown(sim_dir.c_str(), kOther, kOther), 0);
  ASSERT_EQ(as_user(kOther, "ln -s " + own.file() + " " + sim_dir + "/boot.lock").status, 0);

  Outcome r = boot_briefly(dev);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "boot: refusing " + dev.root() + " as root: " + sim_dir +
                                  ": belongs to uid 4242, not to root"))
      << r.err;
  EXPECT_EQ(own.changed(), "");

  // The folder is root's again, the link is still there: the boot cannot
  // take its lock through it.
  ASSERT_EQ(chown(sim_dir.c_str(), 0, 0), 0);
  r = boot_briefly(dev);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "cannot take") && contains(r.err, strerror(ELOOP))) << r.err;
  EXPECT_EQ(own.changed(), "");
}

TEST(RootRoutes, LinkAtThePropertyLogReachesNoFileOfRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  RootsOwn own;
  const std::string dev_dir = dev.root() + "/dev";
  ASSERT_EQ(chmod(dev_dir.c_str(), 0777), 0);
  ASSERT_EQ(as_user(kOther, "ln -s " + own.file() + " " + dev_dir + "/properties.log").status, 0);

  Outcome r = boot_briefly(dev);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, dev_dir + ": others may write it (mode 0777)")) << r.err;
  EXPECT_EQ(own.changed(), "");
}

TEST(RootRoutes, LinkAtThePropertyLogEndsTheBoxSetUpUntouched) {
  SIMTEST_NEEDS_BOX();
  Device dev({}, true);
  RootsOwn own;
  const std::string dev_dir = dev.root() + "/dev";
  ASSERT_EQ(chmod(dev_dir.c_str(), 0777), 0);
  ASSERT_EQ(as_user(kOther, "ln -s " + own.file() + " " + dev_dir + "/properties.log").status, 0);
  // Closed again, with the link left: the box makes nothing of it.
  ASSERT_EQ(chmod(dev_dir.c_str(), 0755), 0);
  Outcome r = boot_briefly(dev, true);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "cannot make a box here: mode of /dev/properties.log: " + std::string(strerror(ELOOP))))
      << r.err;
  EXPECT_EQ(own.changed(), "");
}

TEST(RootRoutes, LinkInPlaceOfTheLogFolderReachesNoFolderOfRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  RootsOwn own;
  const std::string dev_dir = dev.root() + "/dev";
  ASSERT_EQ(chown(dev_dir.c_str(), kOther, kOther), 0);
  ASSERT_EQ(as_user(kOther, "rmdir " + dev_dir + "/log && ln -s " + own.folder() + " " + dev_dir + "/log").status, 0);

  Outcome r = boot_briefly(dev);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, dev_dir + ": belongs to uid 4242")) << r.err;
  EXPECT_EQ(own.changed(), "");

  ASSERT_EQ(chown(dev_dir.c_str(), 0, 0), 0);
  for (bool real : {false, true}) {
    r = boot_briefly(dev, real);
    EXPECT_NE(r.status, 0);
    EXPECT_TRUE(contains(r.err, dev_dir + "/log: is a symbolic link")) << r.err;
    EXPECT_EQ(own.changed(), "");
  }
}

// The controller app's user owns its directory: what it plants there is
// met by a request that works there as that user.
TEST(RootRoutes, LinkAtTheReplyFileReachesNoFileOfRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  RootsOwn own;
  const std::string app = dev.root() + kController;
  ASSERT_EQ(as_user(kControllerApp, "ln -s " + own.file() + " " + app + "/result.txt").status, 0);
  Outcome r = dev.devsim({"request", dev.root(), "get-flag"});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "request: cannot prepare " + app + "/result.txt") && contains(r.err, strerror(ELOOP)))
      << r.err;
  EXPECT_EQ(own.changed(), "");

  // A reply file of root's own in the app's directory: the request can do
  // there only what the app could.
  const std::string reply = app + "/result.txt";
  ASSERT_EQ(unlink(reply.c_str()), 0);
  simtest::spit(reply, "root's");
  ASSERT_EQ(chmod(reply.c_str(), 0600), 0);
  r = dev.devsim({"request", dev.root(), "get-flag"});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, strerror(EACCES))) << r.err;
  EXPECT_EQ(simtest::slurp(reply), "root's");
}

TEST(RootRoutes, FifoAtTheRequestFileHoldsNoRequestUp) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  const std::string app = dev.root() + kController;
  ASSERT_EQ(as_user(kControllerApp, "mkfifo " + app + "/log_ops.txt").status, 0);
  // A request that waits on the FIFO is ended by timeout (status 124).
  Outcome r = simtest::run({"/usr/bin/timeout", "60", simtest::bin("privlog-devsim"), "request", dev.root(), "flag-on"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "request: cannot post to " + app) && contains(r.err, strerror(ENXIO))) << r.err;
}

// A process of the user's own, with the folder's dev/ bound where a box
// has it, recorded as the device's box.
class Decoy {
 public:
  Decoy(const std::string& root, const std::string& pid_file) {
    std::string script = "mount --bind " + root + "/dev /dev && echo $$ > " + pid_file + " && exec sleep 120";
    std::string id = std::to_string(kOther);
    // flock holds the device's lock for its child, as a boot would.
    std::vector<std::string> argv{"/usr/bin/setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups",
                                  "/usr/bin/flock", "-x", root + "/dev/sim/boot.lock",
                                  "/usr/bin/unshare", "-r", "-m", "/bin/sh", "-c", script};
    std::vector<char*> av = sim::exec_args(argv);
    if (posix_spawn(&holder_, av[0], nullptr, nullptr, av.data(), environ) != 0) holder_ = -1;
    simtest::wait_until([&] { return atoi(simtest::slurp(pid_file).c_str()) > 0 || !alive(); }, 10);
    pid_ = atoi(simtest::slurp(pid_file).c_str());
  }
  ~Decoy() {
    if (pid_ > 0) kill(pid_, SIGKILL);
    if (holder_ > 0) {
      kill(holder_, SIGKILL);
      waitpid(holder_, nullptr, 0);
    }
  }
  pid_t pid() const { return pid_; }

 private:
  bool alive() {
    return holder_ > 0 && waitpid(holder_, nullptr, WNOHANG) == 0;
  }
  pid_t holder_ = -1;
  pid_t pid_ = 0;
};

TEST(RootRoutes, UsersOwnProcessRecordedAsTheBoxIsNeverEntered) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  Device dev;
  const std::string sim_dir = dev.root() + "/dev/sim";
  ASSERT_EQ(chown(sim_dir.c_str(), kOther, kOther), 0);
  Decoy decoy(dev.root(), sim_dir + "/decoy.pid");
  if (decoy.pid() <= 0) GTEST_SKIP() << "no user namespaces for an unprivileged user here";
  sim::BoxRecord record;
  record.fs = "ext4";
  record.pid = decoy.pid();
  record.running = true;
  ASSERT_EQ(as_user(kOther, "printf '" + sim::format_box_record(record) + "' > " + sim_dir + "/box").status, 0);

  Outcome r = dev.devsim({"request", dev.root(), "get-flag"});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "request: refusing " + dev.root() + " as root: " + sim_dir + ": belongs to uid 4242"))
      << r.err;

  // Root's folder again, with the record and the user's lock holder left:
  // the record names no box of a boot of root's.
  ASSERT_EQ(chown(sim_dir.c_str(), 0, 0), 0);
  EXPECT_EQ(sim::running_box(dev.root()), 0);
  EXPECT_EQ(sim::view_root(dev.root()), dev.root());
  r = dev.devsim({"request", dev.root(), "get-flag"});
  EXPECT_FALSE(contains(r.err, "in the box")) << r.err;
}

// Every command, as root, refuses a device someone else could have
// written, before it reads anything of it.
struct Refusal {
  const char* name;
  std::function<void(const std::string& root)> spoil;
  std::function<std::string(const std::string& root)> path;
  const char* why;
};

class RootRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(RootRefusal, EveryCommandNamesThePathAndWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  const Refusal& c = GetParam();
  Device dev;
  c.spoil(dev.root());
  const std::string& root = dev.root();
  const std::string svg = parent_of(root) + "/picture.svg";
  const std::vector<std::vector<std::string>> commands{
      {"boot", root, "--seconds", "0.5"}, {"request", root, "get-flag"}, {"status", root},
      {"logcat", root},                   {"plot", root, svg}};
  for (const std::vector<std::string>& cmd : commands) {
    Outcome r = dev.devsim(cmd);
    EXPECT_NE(r.status, 0) << cmd[0];
    EXPECT_TRUE(contains(r.err, cmd[0] + ": refusing " + root + " as root: " + c.path(root) + ": " + c.why))
        << cmd[0] << ": " << r.err;
  }
  EXPECT_LT(simtest::file_size(root + "/dev/sim/boot.lock"), 0) << "the refused boot took the device";
  EXPECT_LT(simtest::file_size(svg), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RootRefusal,
    ::testing::Values(
        Refusal{"another_users_folder", [](const std::string& r) { chown(r.c_str(), kOther, kOther); },
                [](const std::string& r) { return r; }, "belongs to uid 4242, not to root"},
        Refusal{"others_may_write_dev_sim", [](const std::string& r) { chmod((r + "/dev/sim").c_str(), 0777); },
                [](const std::string& r) { return r + "/dev/sim"; }, "others may write it (mode 0777)"},
        Refusal{"another_group_may_write_system_bin",
                [](const std::string& r) {
                  chown((r + "/system/bin").c_str(), 0, kOther);
                  chmod((r + "/system/bin").c_str(), 0775);
                },
                [](const std::string& r) { return r + "/system/bin"; }, "its group 4242 may write it (mode 0775)"},
        Refusal{"the_log_group_may_write_only_properties",
                [](const std::string& r) {
                  chown((r + "/system/etc").c_str(), 0, 1007);
                  chmod((r + "/system/etc").c_str(), 0775);
                },
                [](const std::string& r) { return r + "/system/etc"; }, "its group 1007 may write it"},
        Refusal{"others_may_rename_the_device", [](const std::string& r) { chmod(parent_of(r).c_str(), 0777); },
                [](const std::string& r) { return parent_of(r); }, "others may write it (mode 0777)"}),
    testing_support::CaseName());

TEST(RootCreate, RefusesAPlaceOthersCouldRenameAndTakesASticky) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  struct Case {
    const char* name;
    uid_t owner;
    mode_t mode;
    const char* why;  // "" when made
  } cases[] = {
      {"another_users", kOther, 0755, "belongs to uid 4242, not to root"},
      {"open_to_others", 0, 0777, "others may write it (mode 0777)"},
      {"sticky_like_tmp", 0, 01777, ""},
  };
  for (const Case& c : cases) {
    char t[] = "/tmp/rootsafe-create-XXXXXX";
    ASSERT_NE(mkdtemp(t), nullptr);
    const std::string parent = t;
    ASSERT_EQ(chown(parent.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(chmod(parent.c_str(), c.mode), 0);
    Outcome r = simtest::run({simtest::bin("privlog-devsim"), "create", parent + "/device"});
    if (*c.why == '\0') {
      EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    } else {
      EXPECT_NE(r.status, 0) << c.name;
      EXPECT_TRUE(contains(r.err, "create: refusing " + parent + "/device as root: " + parent + ": " + c.why))
          << c.name << ": " << r.err;
      EXPECT_TRUE(simtest::list_dir(parent).empty()) << c.name;
    }
    simtest::run({"/bin/rm", "-rf", parent});
  }
}

// A user's own device is his to use without root, as ever; root will not.
TEST(RootCreate, AUsersDeviceServesHimAndIsRefusedToRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root";
  char t[] = "/tmp/rootsafe-user-XXXXXX";
  ASSERT_NE(mkdtemp(t), nullptr);
  const std::string parent = t, root = parent + "/device", devsim = simtest::bin("privlog-devsim");
  ASSERT_EQ(chown(parent.c_str(), kOther, kOther), 0);
  Outcome r = as_user(kOther, devsim + " create " + root + " && " + devsim + " status " + root);
  EXPECT_EQ(r.status, 0) << r.err;
  r = simtest::run({devsim, "status", root});
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(contains(r.err, "status: refusing " + root + " as root: " + parent + ": belongs to uid 4242")) << r.err;
  simtest::run({"/bin/rm", "-rf", parent});
}

}  // namespace
