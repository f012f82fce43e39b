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
// What runs there is the project's own: the services of privlog.rc and of
// device/logger_capture.rc, the partition's mount options of device/'s
// fstab line; the device folder is only data.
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
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/android_ids.h"
#include "common/box.h"
#include "common/device_root.h"
#include "common/exec_args.h"
#include "common/file.h"
#include "common/fstab_line.h"
#include "common/rc_services.h"
#include "common/safe_path.h"
#include "common/settings.h"
#include "common/usage.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/exec_as.h"
#include "devsim/init.h"
#include "devsim/post_fs_data.h"

extern char** environ;

namespace devsim {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr uid_t kSystemUid = 1000;
constexpr uid_t kLogUid = 1007;
constexpr const char* kSimBin = kBoxSimBin;
// The tools privlog runs and those of the capture wrapper: with the
// device's toybox all of them are its; the older generation keeps the
// simulator's toolbox for privlog's and the distribution's toybox for the
// rest.
constexpr const char* kToyboxTools[] = {"ls", "df", "cat", "chown", "grep", "lsof", "ps", "date", "sleep"};
constexpr const char* kToolboxTools[] = {"ls", "df", "cat", "chown", "lsof"};
constexpr const char* kHostToyboxTools[] = {"grep", "ps", "date", "sleep"};
constexpr char kHostToybox[] = "/usr/bin/toybox";
constexpr char kShell[] = "/usr/bin/mksh";  // a device's shell
// Where the project's device files are (the capture wrapper, its rc, the
// fstab line) and the device's toybox is built and cached.
constexpr char kDeviceSource[] = PRIVLOG_DEVICE_SOURCE;
constexpr char kCaptureRc[] = PRIVLOG_DEVICE_SOURCE "/logger_capture.rc";
constexpr char kFstab[] = PRIVLOG_DEVICE_SOURCE "/fstab.logger";
constexpr char kWrapperName[] = "/logger_capture.sh";
constexpr char kToyboxArchive[] = PRIVLOG_TOYBOX_ARCHIVE;
constexpr char kToyboxCache[] = PRIVLOG_TOYBOX_CACHE;
constexpr char kToyboxBuild[] = PRIVLOG_TOYBOX_BUILD;
// Past the largest pid the namespace can have, pid_max is raised to the
// kernel's most (64-bit) so that a high base still leaves room.
constexpr long kPidMaxMost = 4194304;
constexpr long kPidRoom = 100000;
constexpr int kInitNice = -10;
// The names ls prints for app ids: the first 200 apps of user 0.
constexpr uid_t kAppNames = 200;
constexpr int kLoopTries = 32;
// The mount point the box's root is made on, inside the device folder.
constexpr char kRootMount[] = "/dev/sim/box-root";
// The box's /dev says it is a box's (privlog's host backend reads it).
constexpr char kBoxMarker[] = "/dev/privlog-box";

// What the box is made of, found before the box is made.
struct BoxPlan {
  std::string toybox;          // the device's toybox binary (tools toybox)
  std::string toybox_version;  // as it names itself
  sim::FstabEntry fstab;       // /logger's line for the partition's file system
  std::string privlog_rc;      // the project's privlog.rc
  std::vector<CaptureService> captures;
  std::vector<std::string> wrappers;  // where the capture rc runs logger_capture.sh
};

std::string read_whole(const std::string& path, std::string* error) {
  sim::File f(fopen(path.c_str(), "re"));
  if (!f) {
    *error = path + ": " + strerror(errno);
    return "";
  }
  std::string out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f.get())) > 0) out.append(buf, n);
  return out;
}

// The first line a program prints, "" when it does not exit 0.
std::string output_of(const std::vector<std::string>& argv) {
  std::vector<char*> av = sim::exec_args(argv);
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "";
  sim::Fd read_end(fds[0]), write_end(fds[1]);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, write_end.get(), STDOUT_FILENO);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  write_end.reset();
  if (rc != 0) return "";
  std::string out;
  char buf[512];
  for (ssize_t n; (n = read(read_end.get(), buf, sizeof(buf))) != 0;) {
    if (n > 0) out.append(buf, static_cast<size_t>(n));
    else if (errno != EINTR) break;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "";
  return out.substr(0, out.find('\n'));
}

// The device's toybox, built from its archive once (cached by the
// archive's checksum); "" and |error| says why when there is none.
std::string device_toybox(std::string* error) {
  const char* override_archive = getenv("PRIVLOG_TOYBOX_ARCHIVE");
  std::string archive = override_archive && *override_archive ? override_archive : kToyboxArchive;
  if (access(archive.c_str(), R_OK) != 0) {
    *error = "the device's toybox 0.8.11 is built from its source archive, and there is none at " + archive +
             " (" + strerror(errno) + "); boot with a device made with --tools toolbox, or put the archive there";
    return "";
  }
  std::string path = output_of({kToyboxBuild, archive, kToyboxCache});
  if (path.empty() || access(path.c_str(), X_OK) != 0) {
    *error = "the device's toybox could not be built from " + archive + " (" + kToyboxBuild + ")";
    return "";
  }
  return path;
}

// Everything the box runs and mounts, from the project's files; "" or why
// the box cannot be made so.
std::string plan_box(const sim::Settings& s, BoxPlan* plan) {
  std::string error;
  if (s.tools == "toybox") {
    plan->toybox = device_toybox(&error);
    if (plan->toybox.empty()) return error;
    plan->toybox_version = output_of({plan->toybox, "--version"});
  }
  std::string fstab = read_whole(kFstab, &error);
  if (!error.empty()) return "the partition's fstab line: " + error;
  std::optional<sim::FstabEntry> entry = sim::find_fstab_entry(fstab, kLoggerDir, s.fs);
  if (!entry) return std::string(kFstab) + " has no " + s.fs + " line for /logger";
  plan->fstab = *entry;
  plan->privlog_rc = read_whole(PRIVLOG_RC_SOURCE, &error);
  if (!error.empty()) return error;
  for (const sim::RcService& svc : sim::parse_rc(plan->privlog_rc)) {
    std::string why = sim::service_refusal(svc);
    if (!why.empty()) return std::string(PRIVLOG_RC_SOURCE) + ": " + why;
  }
  std::string capture_rc = read_whole(kCaptureRc, &error);
  if (!error.empty()) return error;
  for (const sim::RcService& svc : sim::parse_rc(capture_rc)) {
    std::string why = sim::service_refusal(svc);
    if (!why.empty()) return std::string(kCaptureRc) + ": " + why;
    std::optional<sim::Identity> id = sim::identity_of(svc, &error);
    if (!id) return std::string(kCaptureRc) + ": " + error;
    plan->captures.push_back({svc.name, exec_as_argv(std::string(kSimBin) + "/privlog-devsim", *id, svc.argv)});
    // The example services run the wrapper; the box has no other program
    // of a system partition to give them.
    const std::string& cmd = svc.argv[0];
    if (cmd.size() < sizeof(kWrapperName) || cmd.compare(cmd.size() - strlen(kWrapperName), std::string::npos, kWrapperName) != 0)
      return std::string(kCaptureRc) + ": service " + svc.name + " runs " + cmd + ", not logger_capture.sh";
    if (std::find(plan->wrappers.begin(), plan->wrappers.end(), cmd) == plan->wrappers.end())
      plan->wrappers.push_back(cmd);
  }
  if (plan->captures.empty()) return std::string(kCaptureRc) + " names no service";
  return "";
}

// The box's pids start past |base|: the namespace's own pid_max (where the
// kernel has one per namespace) is raised when the base leaves too little
// room under it, then ns_last_pid is set.  Run by the box's init, in the
// namespace.
std::string set_pid_base(long base) {
  if (base <= 0) return "";
  long pid_max = 0;
  {
    sim::File f(fopen("/proc/sys/kernel/pid_max", "re"));
    if (!f || fscanf(f.get(), "%ld", &pid_max) != 1) return "cannot read pid_max";
  }
  if (base + kPidRoom > pid_max) {
    sim::File f(fopen("/proc/sys/kernel/pid_max", "we"));
    if (!f || fprintf(f.get(), "%ld\n", kPidMaxMost) < 0 || !f.close())
      return "cannot raise the namespace's pid_max to " + std::to_string(kPidMaxMost) +
             " (a kernel before 6.14 has one pid_max for all namespaces)";
  }
  if (base + kPidRoom > kPidMaxMost) return "--pid-base " + std::to_string(base) + " leaves too little room under pid_max";
  sim::File f(fopen("/proc/sys/kernel/ns_last_pid", "we"));
  if (!f || fprintf(f.get(), "%ld\n", base) < 0 || !f.close()) return "cannot set ns_last_pid";
  return "";
}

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
    mount_fs(type, device_path, MS_NOSUID | MS_NODEV, options);
  }
  void mount_fs(const char* type, const std::string& device_path, unsigned long flags, const std::string& options) {
    if (!ok()) return;
    check(mount(type, in_box(device_path).c_str(), type, flags, options.c_str()) == 0,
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
  // of it with its last mount, mounted on /logger with the fstab line's
  // options.
  void partition(const sim::FstabEntry& fstab) {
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
    check(mount(device.c_str(), in_box(kLoggerDir).c_str(), s_.fs.c_str(), fstab.flags,
                fstab.data.empty() ? nullptr : fstab.data.c_str()) == 0,
          "mount " + device + " on /logger (" + fstab.type + " " + fstab.data + ")");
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
                  const std::string& bin, const BoxPlan& plan) {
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
    b.bind(plan.toybox, "/system/bin/toybox", true);
    for (const char* t : kToyboxTools) b.link("toybox", std::string("/system/bin/") + t);
  } else {
    for (const char* t : kToolboxTools) b.link(std::string(kSimBin) + "/privlog-toolbox", std::string("/system/bin/") + t);
    for (const char* t : kHostToyboxTools) b.link(kHostToybox, std::string("/system/bin/") + t);
  }
  // The capture services as a device runs them: the project's wrapper
  // where their rc names it, which execs logcat (the simulator's writer
  // under that name).
  for (const std::string& path : plan.wrappers) {
    b.dir(path.substr(0, path.rfind('/')));
    b.bind(std::string(kDeviceSource) + "/logger_capture.sh", path, true);
  }
  b.link(std::string(kSimBin) + "/privlog-devsim", "/system/bin/logcat");
  // privlog where either system partition's build puts it.
  b.link(std::string(kSimBin) + "/privlog", "/system/bin/privlog");
  b.dir("/system_ext/bin");
  b.link(std::string(kSimBin) + "/privlog", "/system_ext/bin/privlog");
  // The rc files the box's init reads: the project's, never the folder's.
  b.dir("/system/etc/init");
  b.bind(PRIVLOG_RC_SOURCE, "/system/etc/init/privlog.rc", true);
  b.bind(kCaptureRc, "/system/etc/init/logger_capture.rc", true);
  b.dir("/etc");
  b.file("/etc/passwd", id_file(false));
  b.file("/etc/group", id_file(true));
  if (access("/etc/localtime", R_OK) == 0) b.bind("/etc/localtime", "/etc/localtime", true);

  // The partition; its owner and mode are post-fs-data's, as on a device
  // (a fresh file system's root is root's 0755 until then).
  b.dir(kLoggerDir);
  b.partition(plan.fstab);
  b.seed(kLoggerDir);
  b.own(kLoggerDir, 0, 0, 0755);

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
  // The host build of privlog runs without PRIVLOG_ROOT only where it finds this.
  b.file(kBoxMarker, "", 0444);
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

std::vector<std::string> device_environment(double scale) {
  std::vector<std::string> env{
      "PATH=/product/bin:/apex/com.android.runtime/bin:/apex/com.android.art/bin:/system_ext/bin:"
      "/system/bin:/system/xbin:/odm/bin:/vendor/bin:/vendor/xbin",
      "ANDROID_BOOTLOGO=1",
      "ANDROID_ROOT=/system",
      "ANDROID_ASSETS=/system/app",
      "ANDROID_DATA=/data",
      "ANDROID_STORAGE=/storage",
      "ANDROID_ART_ROOT=/apex/com.android.art",
      "ANDROID_I18N_ROOT=/apex/com.android.i18n",
      "ANDROID_TZDATA_ROOT=/apex/com.android.tzdata",
      "EXTERNAL_STORAGE=/sdcard",
      "ASEC_MOUNTPOINT=/mnt/asec",
  };
  char s[64];
  snprintf(s, sizeof(s), "PRIVLOG_TIME_SCALE=%g", scale);
  env.emplace_back(s);
  // A sanitizer build's reports must still be found.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char* v = getenv(name);
    if (v) env.push_back(std::string(name) + "=" + v);
  }
  return env;
}

namespace {

// Why a device of settings |s| cannot boot in a box here, with |plan|
// filled when it can ("").
std::string box_plan_or_refusal(const sim::Settings& s, BoxPlan* plan) {
  std::string why = sim::box_unavailable(s.fs);
  if (!why.empty()) return "cannot make a box here: " + why;
  if (s.tools != "toybox" && s.tools != "toolbox") return "unknown tools " + s.tools + " (toybox or toolbox)";
  why = plan_box(s, plan);
  return why.empty() ? "" : "cannot make a box here: " + why;
}

}  // namespace

std::string box_refusal(const std::string& root) {
  BoxPlan plan;
  return box_plan_or_refusal(sim::load_settings(root), &plan);
}

int boot_in_box(const std::string& root, double scale, double seconds, long pid_base) {
  sim::Settings s = sim::load_settings(root);
  BoxPlan plan;
  std::string why = box_plan_or_refusal(s, &plan);
  if (!why.empty()) {
    fprintf(stderr, "boot: %s\n", why.c_str());
    return 1;
  }
  // privlog_boot runs as privlog.rc says, read as the device's init reads it.
  InitSetup setup;
  setup.scale = scale;
  setup.seconds = seconds;
  setup.box = true;
  setup.devsim = std::string(kSimBin) + "/privlog-devsim";
  setup.captures = plan.captures;
  setup.env = device_environment(scale);
  if (s.tools == "toybox") setup.gated_program = "/system/bin/toybox";
  std::string error;
  setup.boot_argv = rc_service_argv("privlog_boot", &error);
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
    std::string failed = build(root, box, s, bin, plan);
    // Init's post-fs-data, once the partition is mounted: privlog.rc's
    // commands for /logger.
    if (failed.empty()) {
      for (const std::string& line : run_post_fs_data(plan.privlog_rc)) append_event("", line);
    }
    // The last step: the set-up's own programs take no pids past the base.
    if (failed.empty()) failed = set_pid_base(pid_base);
    // init wakes ahead of the build machine's other work: what it does
    // takes no device time, however loaded the machine (its services run
    // at the usual priority, see exec-as).
    if (failed.empty()) setpriority(PRIO_PROCESS, 0, kInitNice);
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
  record.toybox = plan.toybox_version;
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
  fprintf(stderr, "boot: in a box: /logger %s on a %lld MB image (%.1f MB as df sees it), /data tmpfs with %lld MB free, tools %s%s%s%s\n",
          s.fs.c_str(), static_cast<long long>(s.logger_mb), static_cast<double>(record.fs_size_kb) / 1024,
          static_cast<long long>(s.data_free_mb), s.tools.c_str(), record.toybox.empty() ? "" : " (",
          record.toybox.c_str(), record.toybox.empty() ? "" : ")");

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

std::vector<std::string> rc_service_argv(const std::string& service, std::string* error) {
  const std::string rc_path = PRIVLOG_RC_SOURCE;
  for (const sim::RcService& svc : sim::parse_rc(read_text(rc_path))) {
    if (svc.name != service) continue;
    std::string why = sim::service_refusal(svc);
    if (!why.empty()) {
      *error = rc_path + ": " + why;
      return {};
    }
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
