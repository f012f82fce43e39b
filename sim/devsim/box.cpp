// box.cpp - the device in a box.
//
// The box is a child in mount and pid namespaces of its own: a tmpfs root
// with the device's paths (/logger a loop-mounted image of the partition's
// size, /data a tmpfs with the device's free room, /system/bin with a shell
// and the tools, /proc, /etc naming the Android ids), seeded from the
// device folder, whose dev/ and sys/ are bound in so that the property
// log, the device log and the simulator's records are shared with the
// folder.  The child is the box's init (pid 1): when it ends, for whatever
// reason, the kernel ends every process of the box, and with the last one
// its mounts go; the image is a file without a name and the loop device
// lets it go with its last mount.  The child dies with its parent.
#include "devsim/box.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "common/android_ids.h"
#include "common/box.h"
#include "common/device_root.h"
#include "common/exec_args.h"
#include "common/file.h"
#include "common/rc_services.h"
#include "common/safe_path.h"
#include "common/settings.h"
#include "common/usage.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/exec_as.h"
#include "devsim/init.h"

extern char** environ;

namespace devsim {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr uid_t kSystemUid = 1000;
constexpr uid_t kLogUid = 1007;
constexpr const char* kSimBin = kBoxSimBin;
// The tools privlog runs, and toybox's share of them.
constexpr const char* kToyboxTools[] = {"ls", "df", "cat", "chown", "grep"};
constexpr const char* kToolboxTools[] = {"ls", "df", "cat", "chown"};
constexpr char kToybox[] = "/usr/bin/toybox";
constexpr char kShell[] = "/usr/bin/dash";
// The names ls prints for app ids: the first 200 apps of user 0.
constexpr uid_t kAppNames = 200;
constexpr int kLoopTries = 32;
// The mount point the box's root is made on, inside the device folder.
constexpr char kRootMount[] = "/dev/sim/box-root";

struct Failure {
  std::string what;
};

// Each step of the set-up; the first failure is reported and ends the box.
class Builder {
 public:
  Builder(std::string root, std::string box, const sim::Settings& s)
      : root_(std::move(root)), box_(std::move(box)), s_(s) {}

  const std::string& error() const { return error_; }
  bool ok() const { return error_.empty(); }

  bool check(bool good, const std::string& what) {
    if (!good && ok()) error_ = what + ": " + strerror(errno);
    return good;
  }

  std::string in_box(const std::string& device_path) const { return box_ + device_path; }
  std::string in_folder(const std::string& device_path) const { return sim::to_host(root_, device_path); }

  void dir(const std::string& device_path, mode_t mode = 0755, uid_t uid = 0, gid_t gid = 0) {
    if (!ok()) return;
    sim::Fd fd = sim::make_dirs_under(box_, device_path, 0755);
    if (check(static_cast<bool>(fd), "mkdir " + in_box(device_path))) own(fd, device_path, uid, gid, mode);
  }

  // Owner and mode, set on the open folder: a name can be swapped between
  // two calls by path, a descriptor cannot.
  void own(const sim::Fd& fd, const std::string& device_path, uid_t uid, gid_t gid, mode_t mode) {
    if (ok())
      check(fchown(fd.get(), uid, gid) == 0 && fchmod(fd.get(), mode) == 0, "owner of " + device_path);
  }
  void own(const std::string& device_path, uid_t uid, gid_t gid, mode_t mode) {
    if (!ok()) return;
    sim::Fd fd = sim::open_under(box_, device_path, O_RDONLY | O_DIRECTORY);
    if (check(static_cast<bool>(fd), "open " + device_path)) own(fd, device_path, uid, gid, mode);
  }

  void file(const std::string& device_path, const std::string& text, mode_t mode = 0644) {
    if (!ok()) return;
    sim::Fd fd(open(in_box(device_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
    check(fd && write(fd.get(), text.data(), text.size()) == static_cast<ssize_t>(text.size()),
          "write " + device_path);
  }

  void link(const std::string& target, const std::string& device_path) {
    if (ok()) check(symlink(target.c_str(), in_box(device_path).c_str()) == 0, "link " + device_path);
  }

  // A bind of a host path (a folder or a file) onto a device path.
  void bind(const std::string& host_path, const std::string& device_path, bool read_only) {
    if (!ok()) return;
    struct stat st;
    if (!check(stat(host_path.c_str(), &st) == 0, "bind source " + host_path)) return;
    if (S_ISDIR(st.st_mode)) {
      dir(device_path);
    } else {
      sim::Fd fd(open(in_box(device_path).c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
      check(static_cast<bool>(fd), "bind target " + device_path);
    }
    std::string target = in_box(device_path);
    if (!check(mount(host_path.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0,
               "bind " + host_path))
      return;
    if (read_only)
      check(mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0,
            "read-only " + device_path);
  }

  // A bind of the device folder's own |device_path|, reached with no link
  // followed: what the folder's writers put there is never root's choice
  // of what shows in the box.
  void bind_folder(const std::string& device_path, bool read_only, bool is_dir) {
    if (!ok()) return;
    sim::Fd fd = sim::open_under(root_, device_path, O_PATH | (is_dir ? O_DIRECTORY : 0));
    if (check(static_cast<bool>(fd), "open " + in_folder(device_path)))
      bind("/proc/self/fd/" + std::to_string(fd.get()), device_path, read_only);
  }

  void mount_fs(const char* type, const std::string& device_path, const std::string& options) {
    if (!ok()) return;
    check(mount(type, in_box(device_path).c_str(), type, MS_NOSUID | MS_NODEV, options.c_str()) == 0,
          "mount " + std::string(type) + " on " + device_path);
  }

  // A program of the build machine, run to its end; false unless it exits 0.
  void run(const std::vector<std::string>& argv, int keep_fd = -1) {
    if (!ok()) return;
    std::vector<char*> av = sim::exec_args(argv);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&fa, keep_fd, 3);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    if (rc == 0) {
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    errno = rc;
    if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      if (ok()) error_ = argv[0] + " " + argv.back() + " failed";
    }
  }

  // The partition: an image without a name (a file opened unlinked in the
  // device folder's dev/sim), its file system, a loop device that lets go
  // of it with its last mount, mounted on /logger.
  void partition() {
    if (!ok()) return;
    sim::Fd image = sim::open_under(root_, sim::kSimDir, O_TMPFILE | O_RDWR, 0600);
    if (!check(static_cast<bool>(image), "image in " + in_folder(sim::kSimDir))) return;
    if (!check(ftruncate(image.get(), s_.logger_mb * kMiB) == 0, "image size")) return;
    // The image is fd 3 of mkfs: it reaches it through its own /proc.
    std::vector<std::string> mkfs{sim::mkfs_path(s_.fs), "-q"};
    if (s_.fs == "ext4") {
      // No blocks kept back for root: the capture services are no root.
      mkfs.insert(mkfs.end(), {"-F", "-m", "0"});
    }
    mkfs.push_back("/proc/self/fd/3");
    run(mkfs, image.get());
    if (!ok()) return;
    sim::Fd control(open("/dev/loop-control", O_RDWR | O_CLOEXEC));
    if (!check(static_cast<bool>(control), "/dev/loop-control")) return;
    std::string device;
    sim::Fd loop;
    // Another box may take the free device first: ask again.
    for (int i = 0; i < kLoopTries && !loop; ++i) {
      int n = ioctl(control.get(), LOOP_CTL_GET_FREE);
      if (!check(n >= 0, "free loop device")) return;
      device = "/dev/loop" + std::to_string(n);
      sim::Fd fd(open(device.c_str(), O_RDWR | O_CLOEXEC));
      if (!fd) continue;
      struct loop_config config;
      memset(&config, 0, sizeof(config));
      config.fd = static_cast<uint32_t>(image.get());
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      if (ioctl(fd.get(), LOOP_CONFIGURE, &config) == 0) loop = std::move(fd);
    }
    if (!check(static_cast<bool>(loop), "attach a loop device")) return;
    check(mount(device.c_str(), in_box(kLoggerDir).c_str(), s_.fs.c_str(), MS_NOSUID | MS_NODEV,
                nullptr) == 0,
          "mount " + device + " on /logger");
  }

  // The seed's contents (owners and modes kept) into a file system of the box.
  void seed(const std::string& device_path) {
    if (ok() && access(in_folder(device_path).c_str(), F_OK) == 0)
      run({"/usr/bin/cp", "-a", in_folder(device_path) + "/.", in_box(device_path)});
  }

  void own_tree(const std::string& device_path, uid_t uid, mode_t mode) {
    if (!ok() || access(in_box(device_path).c_str(), F_OK) != 0) return;
    // -h: a link in the seed is the app's own, not what it points at.
    run({"/usr/bin/chown", "-R", "-h", std::to_string(uid) + ":" + std::to_string(uid), in_box(device_path)});
    own(device_path, uid, uid, mode);
  }

 private:
  std::string root_, box_;
  const sim::Settings& s_;
  std::string error_;
};

std::string id_file(bool groups) {
  std::string out;
  auto entry = [&](uid_t id) {
    std::string name = sim::android_name(id);
    out += groups ? name + ":x:" + std::to_string(id) + ":\n"
                  : name + ":x:" + std::to_string(id) + ":" + std::to_string(id) + "::/:/system/bin/sh\n";
  };
  for (uid_t id : {0u, 1000u, 1007u, 2000u}) entry(id);
  for (uid_t n = 0; n < kAppNames; ++n) entry(10000 + n);
  return out;
}

// The room the seed of /data takes on a tmpfs (whole pages a file).
int64_t seed_pages(const std::string& host_dir) {
  return sim::bytes_under(host_dir) + 64 * 4096;
}

// The box's root, built on a tmpfs mounted at |box|; the box's error or "".
std::string build(const std::string& root, const std::string& box, const sim::Settings& s,
                  const std::string& bin) {
  Builder b(root, box, s);
  b.check(mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
  b.check(mount("tmpfs", box.c_str(), "tmpfs", MS_NOSUID, "mode=0755,size=16m") == 0, "the box's root");
  // The loader and libraries the programs need, and toybox and the shell.
  b.bind("/usr", "/usr", true);
  for (const char* lib : {"/lib", "/lib64"}) {
    char target[256];
    ssize_t n = readlink(lib, target, sizeof(target) - 1);
    if (n > 0) {
      target[n] = '\0';
      b.link(target, lib);
    } else if (access(lib, F_OK) == 0) {
      b.bind(lib, lib, true);
    }
  }
  b.bind(bin, kSimBin, true);
  b.dir("/system/bin");
  b.link(kShell, "/system/bin/sh");
  if (s.tools == "toybox") {
    for (const char* t : kToyboxTools) b.link(kToybox, std::string("/system/bin/") + t);
  } else {
    for (const char* t : kToolboxTools) b.link(std::string(kSimBin) + "/privlog-toolbox", std::string("/system/bin/") + t);
    b.link(kToybox, "/system/bin/grep");
  }
  b.link(std::string(kSimBin) + "/privlog-toolbox", "/system/bin/lsof");
  // privlog is a system_ext module; the tools it runs stay in /system/bin.
  b.dir("/system_ext/bin");
  b.link(std::string(kSimBin) + "/privlog", "/system_ext/bin/privlog");
  if (access(b.in_folder("/system/etc").c_str(), F_OK) == 0) b.bind_folder("/system/etc", true, true);
  b.dir("/etc");
  b.file("/etc/passwd", id_file(false));
  b.file("/etc/group", id_file(true));
  if (access("/etc/localtime", R_OK) == 0) b.bind("/etc/localtime", "/etc/localtime", true);

  // The partition, log:log 0770 as the device's init makes it.
  b.dir(kLoggerDir);
  b.partition();
  b.seed(kLoggerDir);
  b.own(kLoggerDir, kLogUid, kLogUid, 0770);

  // /data: the device's free room on top of what the seed takes.
  b.dir("/data");
  const int64_t data_size = s.data_free_mb * kMiB + seed_pages(b.in_folder("/data"));
  b.mount_fs("tmpfs", "/data", "mode=0771,uid=1000,gid=1000,size=" + std::to_string(data_size));
  b.seed("/data");
  // The seed's copy brought the folder's owner and mode along.
  b.own("/data", kSystemUid, kSystemUid, 0771);
  b.dir("/data/data", 0771, kSystemUid, kSystemUid);
  b.own_tree(kControllerDir, kControllerAppUid, 0700);
  b.own_tree(kLogCopyDir, kLogCopyAppUid, 0700);

  // dev: the few nodes programs open, and the folder's stand-ins for the
  // property service and the log, which privlog's users write.
  b.dir("/dev");
  b.mount_fs("tmpfs", "/dev", "mode=0755,size=1m");
  for (const char* node : {"/dev/null", "/dev/zero", "/dev/random", "/dev/urandom"}) b.bind(node, node, false);
  // The folder's dev/ stays root's: the log user (privlog, the capture
  // services) writes the files init and the simulator share, and makes
  // property files, but plants nothing where root opens by name.
  for (const char* d : {kPropertiesDir, "/dev/log", sim::kSimDir}) {
    bool properties = std::string(d) == kPropertiesDir;
    sim::Fd fd = sim::open_under(root, d, O_RDONLY | O_DIRECTORY);
    b.check(static_cast<bool>(fd), std::string("open ") + d);
    b.own(fd, d, 0, properties ? kLogUid : 0, properties ? 0775 : 0755);
    b.bind_folder(d, false, true);
  }
  for (const char* f : {kPropertiesLog, kMainLog, kEventsFile, kLockFile}) {
    sim::Fd fd = sim::open_under(root, f, O_WRONLY | O_CREAT | O_APPEND, 0664);
    b.check(fd && fchown(fd.get(), 0, kLogUid) == 0 && fchmod(fd.get(), 0664) == 0,
            std::string("mode of ") + f);
  }
  b.bind_folder(kPropertiesLog, false, false);
  if (access(b.in_folder("/sys").c_str(), F_OK) == 0) b.bind_folder("/sys", true, true);
  b.dir("/proc");
  if (b.ok())
    b.check(mount("proc", b.in_box("/proc").c_str(), "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) == 0,
            "mount /proc");

  // The box's root becomes the root; the build machine's is let go.
  b.check(chdir(box.c_str()) == 0, "enter the box");
  b.check(syscall(SYS_pivot_root, ".", ".") == 0, "pivot_root");
  b.check(umount2(".", MNT_DETACH) == 0, "let go of the old root");
  b.check(chdir("/") == 0, "chdir /");
  return b.error();
}

void tell(int fd, const std::string& line) {
  std::string text = line + "\n";
  ssize_t w = write(fd, text.data(), text.size());
  (void)w;  // the parent sees a short line as a failure
}

std::string read_line(int fd) {
  std::string out;
  char c;
  while (read(fd, &c, 1) == 1 && c != '\n') out += c;
  return out;
}

bool write_record(const std::string& root, const sim::BoxRecord& r) {
  return replace_file(sim::to_host(root, sim::kBoxFile), sim::format_box_record(r));
}

}  // namespace

int boot_in_box(const std::string& root, double scale, double seconds) {
  sim::Settings s = sim::load_settings(root);
  std::string why = sim::box_unavailable(s.fs);
  if (!why.empty()) {
    fprintf(stderr, "boot: cannot make a box here: %s\n", why.c_str());
    return 1;
  }
  if (s.tools != "toybox" && s.tools != "toolbox") {
    fprintf(stderr, "boot: unknown tools %s (toybox or toolbox)\n", s.tools.c_str());
    return 1;
  }
  // privlog_boot runs as privlog.rc says, read as the device's init reads it.
  InitSetup setup;
  setup.scale = scale;
  setup.seconds = seconds;
  setup.box = true;
  setup.devsim = std::string(kSimBin) + "/privlog-devsim";
  std::string error;
  setup.boot_argv = rc_service_argv(root, "privlog_boot", &error);
  if (setup.boot_argv.empty()) {
    fprintf(stderr, "boot: %s\n", error.c_str());
    return 1;
  }
  std::string box = sim::to_host(root, kRootMount);
  if (mkdir(box.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "boot: cannot make %s: %s\n", box.c_str(), strerror(errno));
    return 1;
  }
  const std::string bin = bin_dir();

  // Signals wait for the loop below: the box's init shuts down in order.
  sigset_t set, old;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, &old);
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return 1;
  fflush(stdout);
  fflush(stderr);
  pid_t parent = getpid();
  long pid = syscall(SYS_clone, CLONE_NEWNS | CLONE_NEWPID | SIGCHLD, nullptr, nullptr, nullptr, nullptr);
  if (pid < 0) {
    fprintf(stderr, "boot: cannot make a box here: new namespaces: %s\n", strerror(errno));
    return 1;
  }
  if (pid == 0) {
    close(ready[0]);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != 0 && getppid() != parent) _exit(1);  // the parent is gone already
    std::string failed = build(root, box, s, bin);
    if (!failed.empty()) {
      tell(ready[1], "fail " + failed);
      _exit(1);
    }
    sim::FsUsage u;
    sim::fs_usage(kLoggerDir, &u);
    tell(ready[1], "ready " + std::to_string(u.size / 1024));
    close(ready[1]);
    _exit(run_init(setup));
  }
  close(ready[1]);
  std::string answer = read_line(ready[0]);
  close(ready[0]);
  sim::BoxRecord record;
  record.fs = s.fs;
  record.logger_mb = s.logger_mb;
  record.data_free_mb = s.data_free_mb;
  record.tools = s.tools;
  int status = 0;
  if (answer.rfind("ready ", 0) != 0) {
    while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {
    }
    fprintf(stderr, "boot: cannot make a box here: %s\n",
            answer.size() > 5 ? answer.c_str() + 5 : "its init ended during the set-up");
    return 1;
  }
  record.fs_size_kb = atoll(answer.c_str() + 6);
  record.pid = static_cast<pid_t>(pid);
  record.running = true;
  write_record(root, record);
  fprintf(stderr, "boot: in a box: /logger %s on a %lld MB image (%.1f MB as df sees it), /data tmpfs with %lld MB free, tools %s\n",
          s.fs.c_str(), static_cast<long long>(s.logger_mb), static_cast<double>(record.fs_size_kb) / 1024,
          static_cast<long long>(s.data_free_mb), s.tools.c_str());

  // Passes an ending signal on as SIGTERM and waits for the box's init.
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    if (sig != SIGCHLD) {
      kill(static_cast<pid_t>(pid), SIGTERM);
      continue;
    }
    pid_t r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    if (r == pid) break;
  }
  record.running = false;
  record.pid = 0;
  write_record(root, record);
  sigprocmask(SIG_SETMASK, &old, nullptr);
  if (WIFSIGNALED(status)) {
    fprintf(stderr, "boot: the box's init ended by signal %d; the box went with it\n", WTERMSIG(status));
    return 1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

std::vector<std::string> rc_service_argv(const std::string& root, const std::string& service,
                                         std::string* error) {
  std::string rc_path = sim::to_host(root, kPrivlogRc);
  for (const sim::RcService& svc : sim::parse_rc(read_text(rc_path))) {
    if (svc.name != service) continue;
    std::optional<sim::Identity> id = sim::identity_of(svc, error);
    if (!id) return {};
    return exec_as_argv(std::string(kSimBin) + "/privlog-devsim", *id, svc.argv);
  }
  *error = "no service " + service + " in " + rc_path;
  return {};
}

bool enter_box(const std::string& root) {
  pid_t pid = sim::running_box(root);
  if (pid <= 0) return false;
  std::string ns = "/proc/" + std::to_string(pid) + "/ns/";
  sim::Fd mnt(open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC));
  sim::Fd pids(open((ns + "pid").c_str(), O_RDONLY | O_CLOEXEC));
  // Still the same box now that its namespaces are held: the pid may have
  // ended and been given to another process since it was checked.
  if (sim::running_box(root) != pid) return false;
  if (!mnt || !pids || setns(mnt.get(), CLONE_NEWNS) != 0 || setns(pids.get(), CLONE_NEWPID) != 0) return false;
  return chdir("/") == 0;
}

}  // namespace devsim
