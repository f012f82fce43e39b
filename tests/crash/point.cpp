// point.cpp - one crash point on the folder device: the partition and
// /data on ext4 images, the job traced with its fault, the checks, the
// rerun.
#include "crash/point.h"

#include <errno.h>
#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

#include <fstream>
#include <optional>
#include <sstream>

#include "crash/disk.h"
#include "platform/unique.h"

namespace crash {

namespace {

constexpr int kLoggerMB = 16;
// More than the 100 MB the archive copy needs free.
constexpr int kDataMB = 160;
constexpr uid_t kControllerAppUid = 10054;
constexpr int32_t kExportWord = 0x08;
constexpr int32_t kPrivateFlagOn = 1;
constexpr double kJobTimeout = 60;
// A box's init may hold each tool for seconds while it settles a start,
// and a loaded machine stretches that: a box's job gets longer.
constexpr double kBoxJobTimeout = 180;
constexpr char kTimeScale[] = "PRIVLOG_TIME_SCALE=0.001";
constexpr char kDevsim[] = PRIVLOG_BIN_DIR "/privlog-devsim";
constexpr uid_t kLogUid = 1007;
// The box's capture runs in real time while its files are reclaimed.
constexpr char kBoxCaptureKbps[] = "16";
constexpr double kBoxReadySeconds = 30;
// Where privlog.rc runs privlog from, in a box as on a phone.
constexpr char kBoxPrivlog[] = "/system_ext/bin/privlog";

bool write_file(const std::string& path, const std::string& bytes) {
  platform::UniqueFd fd(open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!fd) return false;
  for (size_t at = 0; at < bytes.size();) {
    ssize_t n = write(fd.get(), bytes.data() + at, bytes.size() - at);
    if (n <= 0) return false;
    at += static_cast<size_t>(n);
  }
  return fsync(fd.get()) == 0 && fd.close();
}

bool write_int(const std::string& path, int32_t v, uid_t owner) {
  return write_file(path, std::string(reinterpret_cast<const char*>(&v), sizeof(v))) &&
         chown(path.c_str(), owner, owner) == 0 && chmod(path.c_str(), 0600) == 0;
}

// The seed's /logger and /data, filled for the job, made into images.
bool fill_images(JobKind kind, const std::string& dir, std::string* error) {
  std::string mnt = dir + "/mnt";
  mkdir(mnt.c_str(), 0755);
  auto fail = [&](const std::string& what) {
    *error = what + ": " + strerror(errno);
    return false;
  };
  // Only this helper's namespace sees the mounts.
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return fail("mount namespace");
  if (!make_ext4(dir + "/logger.img", kLoggerMB) || !make_ext4(dir + "/data.img", kDataMB))
    return fail("mkfs.ext4");
  if (mount_image(dir + "/logger.img", mnt).empty()) return fail("mount logger.img");
  if (!run_quiet({"/usr/bin/cp", "-a", dir + "/dev/logger/.", mnt})) return fail("seed /logger");
  for (const CaptureFile& f : layout_of(kind).files) {
    if (!write_file(mnt + "/" + f.name, capture_bytes(f))) return fail("capture file " + f.name);
  }
  if (kind == JobKind::kReclaim && !write_int(mnt + "/flag", kPrivateFlagOn, 0)) return fail("flag");
  if (umount(mnt.c_str()) != 0) return fail("umount logger");
  if (mount_image(dir + "/data.img", mnt).empty()) return fail("mount data.img");
  if (!run_quiet({"/usr/bin/cp", "-a", dir + "/dev/data/.", mnt})) return fail("seed /data");
  if (umount(mnt.c_str()) != 0) return fail("umount data");
  return true;
}

// Processes that hold the layout's held files open, as capture services
// and readers do, until killed.
class Holders {
 public:
  explicit Holders(const DeviceView& dev, const Layout& layout) {
    pid_ = fork();
    if (pid_ != 0) return;
    std::vector<int> fds;
    for (const CaptureFile& f : layout.files) {
      if (f.held) fds.push_back(open((dev.logger() + f.name).c_str(), O_RDWR | O_APPEND));
    }
    for (;;) pause();
  }
  ~Holders() { stop(); }
  Holders(const Holders&) = delete;
  Holders& operator=(const Holders&) = delete;
  void stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// privlog-devsim boot --real of the point's device, until destroyed.
class BoxBoot {
 public:
  BoxBoot(const std::string& root, const std::string& output) : root_(root) {
    pid_ = fork();
    if (pid_ != 0) return;
    int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execl(kDevsim, kDevsim, "boot", root.c_str(), "--real", static_cast<char*>(nullptr));
    _exit(127);
  }
  ~BoxBoot() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  BoxBoot(const BoxBoot&) = delete;
  BoxBoot& operator=(const BoxBoot&) = delete;

  // The box's init once it runs and its boot's privlog has decided (no
  // capture: the private flag is 0); 0 when that does not come.
  pid_t wait_ready() {
    struct timespec pause = {0, 20 * 1000 * 1000};
    for (int i = 0; i < kBoxReadySeconds * 50; ++i, nanosleep(&pause, nullptr)) {
      std::ifstream record(root_ + "/dev/sim/box");
      std::string line;
      pid_t box = 0;
      bool running = false;
      while (std::getline(record, line)) {
        if (line.compare(0, 4, "pid=") == 0) box = atoi(line.c_str() + 4);
        running = running || line == "state=running";
      }
      std::ifstream props(root_ + "/dev/properties.log");
      bool decided = false;
      while (std::getline(props, line)) decided = decided || line == "save_log_state=0";
      if (box > 0 && running && decided) return box;
    }
    return 0;
  }

 private:
  std::string root_;
  pid_t pid_ = -1;
};

// The job's first process enters the running box (its mounts and its pids)
// and goes on in a child, the first process there.
int enter_box(void* arg) {
  pid_t box = *static_cast<pid_t*>(arg);
  std::string ns = "/proc/" + std::to_string(box) + "/ns/";
  platform::UniqueFd mnt(open((ns + "mnt").c_str(), O_RDONLY | O_CLOEXEC));
  platform::UniqueFd pids(open((ns + "pid").c_str(), O_RDONLY | O_CLOEXEC));
  if (!mnt || !pids || setns(mnt.get(), CLONE_NEWNS) != 0 || setns(pids.get(), CLONE_NEWPID) != 0 ||
      chdir("/") != 0)
    return 1;
  pid_t child = fork();
  if (child == 0) return 0;
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// The export as the controller app asks for it (privlog_request, as the rc
// runs it in the box); the reclamation as privlog_boot runs it, from the
// box's own paths.
Job box_job(JobKind kind, const std::string& folder, pid_t* box) {
  Job job;
  job.count_from = "privlog";
  job.timeout_seconds = kBoxJobTimeout;
  job.env = {"PATH=/system/bin"};
  if (kind == JobKind::kExport) {
    job.argv = {kDevsim, "request", folder, "export"};
    job.env = {"PATH=/usr/bin:/bin"};
    return job;
  }
  job.argv = {kBoxPrivlog, "private"};
  job.before_exec = enter_box;
  job.before_exec_arg = box;
  job.ends_at_first_sleep = true;
  return job;
}

Job folder_job(JobKind kind, const std::string& root) {
  Job job;
  job.argv = {root + "/system/bin/privlog"};
  if (kind == JobKind::kReclaim) job.argv.push_back("private");
  job.env = {"PRIVLOG_ROOT=" + root, kTimeScale, "PATH=/usr/bin:/bin"};
  job.count_from = "privlog";
  job.device_root = root + "/";
  job.timeout_seconds = kJobTimeout;
  job.ends_at_first_sleep = kind == JobKind::kReclaim;
  return job;
}

bool post_request(JobKind kind, const DeviceView& dev) {
  return kind != JobKind::kExport || write_int(dev.ops(), kExportWord, kControllerAppUid);
}

void add_all(std::vector<std::string>* to, const std::vector<std::string>& from, const char* what) {
  for (const std::string& p : from) to->push_back(std::string(what) + ": " + p);
}

// After a power cut: the live file systems go, and their copies as they
// stood on the disks are checked and mounted in their place.
bool boot_from_copies(const std::string& dir, const DeviceView& dev, std::vector<std::string>* problems) {
  umount2(dev.logger().c_str(), MNT_DETACH);
  umount2((dev.root + "/data").c_str(), MNT_DETACH);
  for (const char* name : {"logger", "data"}) {
    std::string copy = dir + "/" + name + ".cut";
    std::string out;
    int code = fsck_image(copy, &out);
    // 0: clean; 1: the journal replayed or errors mended.
    if (code != 0 && code != 1) {
      problems->push_back(std::string("fsck of ") + name + " exits " + std::to_string(code) + ": " + out);
      return false;
    }
  }
  if (mount_image(dir + "/logger.cut", dev.logger()).empty() ||
      mount_image(dir + "/data.cut", dev.root + "/data").empty()) {
    problems->push_back("the cut disks do not mount");
    return false;
  }
  return true;
}

// Where a point's time goes, for the suite's figures.
class Stopwatch {
 public:
  explicit Stopwatch(std::string* out) : out_(out), last_(now()) {}
  void lap(const char* what) {
    double t = now();
    char buf[64];
    snprintf(buf, sizeof(buf), "%s%s %.2f", out_->empty() ? "" : ", ", what, t - last_);
    *out_ += buf;
    last_ = t;
  }

 private:
  static double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
  }
  std::string* out_;
  double last_;
};

}  // namespace

bool make_template(JobKind kind, bool box, const std::string& dir, std::string* error) {
  std::vector<std::string> create{kDevsim, "create", dir + "/dev", "--logger-mb", std::to_string(kLoggerMB)};
  if (box) create.insert(create.end(), {"--tools", "toybox", "--rate-kbps", kBoxCaptureKbps});
  if (!run_quiet(create)) {
    *error = "privlog-devsim create failed";
    return false;
  }
  if (box) {
    // The box starts from the folder's partition: the capture files, and
    // the private flag 0 so that its boot starts no capture of its own.
    std::string logger = dir + "/dev/logger/";
    for (const CaptureFile& f : layout_of(kind, false).files) {
      if (!write_file(logger + f.name, capture_bytes(f))) {
        *error = "capture file " + f.name;
        return false;
      }
    }
    return write_int(logger + "flag", 0, kLogUid);
  }
  pid_t pid = fork();
  if (pid == 0) _exit(fill_images(kind, dir, error) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    if (error->empty()) *error = "images of " + dir + " not made";
    return false;
  }
  return true;
}

PointResult run_point(const PointPlan& plan) {
  PointResult r;
  Stopwatch clock(&r.times);
  const std::string& dir = plan.dir;
  const std::string folder = dir + "/dev";
  DeviceView dev{folder};
  Layout layout = layout_of(plan.kind, !plan.box);
  std::optional<BoxBoot> boot;
  pid_t box = 0;
  bool ready = run_quiet({"/usr/bin/cp", "-a", plan.template_dir + "/dev", dir + "/"});
  if (plan.box) {
    boot.emplace(folder, dir + "/boot.out");
    box = ready ? boot->wait_ready() : 0;
    dev.root = "/proc/" + std::to_string(box) + "/root";
    ready = box > 0 && (plan.kind != JobKind::kReclaim || write_int(dev.logger() + "flag", kPrivateFlagOn, kLogUid));
  } else {
    ready = ready &&
            run_quiet({"/usr/bin/cp", "--sparse=always", plan.template_dir + "/logger.img",
                       plan.template_dir + "/data.img", dir + "/"}) &&
            // A removal on the partition reaches the disk at once: the worst
            // moment its journal could pick, so a copy not yet durable by
            // then is lost at a cut.
            !mount_image(dir + "/logger.img", dev.logger(), MS_DIRSYNC).empty() &&
            !mount_image(dir + "/data.img", dev.root + "/data").empty() && post_request(plan.kind, dev);
  }
  if (!ready) {
    r.problems.push_back(kNotSetUp);
    return r;
  }
  clock.lap("setup");
  Job job = plan.box ? box_job(plan.kind, folder, &box) : folder_job(plan.kind, dev.root);
  // What the job and its tools print stays with the point.
  platform::UniqueFd output(open((dir + "/job.out").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
  job.output_fd = output.get();
  Point point = plan.point;
  if (point.fault == Fault::kPowerCut) {
    // The loop devices the two mounts stand on.
    std::string out;
    run_quiet({"/usr/bin/findmnt", "-n", "-o", "SOURCE", dev.logger()}, {}, &out);
    std::string logger_dev = out.substr(0, out.find('\n'));
    run_quiet({"/usr/bin/findmnt", "-n", "-o", "SOURCE", dev.root + "/data"}, {}, &out);
    std::string data_dev = out.substr(0, out.find('\n'));
    point.disks = {{logger_dev, dir + "/logger.cut"}, {data_dev, dir + "/data.cut"}};
  }
  {
    Holders holders(dev, layout);
    r.trace = run_traced(job, point);
  }
  clock.lap("job");
  r.messages = log_messages(dev.device_log());
  if (!r.trace.error.empty()) {
    r.problems.push_back("trace: " + r.trace.error);
    return r;
  }
  // A job that never reached privlog (a program moved, a box not entered)
  // would pass every check.
  if (!r.trace.started) r.problems.push_back("the job never ran privlog");
  if (r.trace.timed_out) r.problems.push_back("the job did not end: " + r.trace.left);
  if (point.fault == Fault::kPowerCut && r.trace.fired) {
    if (!r.trace.snapshot_ok) {
      r.problems.push_back("the disks could not be read at the cut");
      return r;
    }
    if (!boot_from_copies(dir, dev, &r.problems)) return r;
  }
  add_all(&r.problems, check_kept(dev, layout), "after the fault");
  r.state = state_signature(dev, layout);
  clock.lap("check");
  if (r.trace.fired && point.fault != Fault::kPowerCut) {
    // privlog cannot log its own death; every other fault it must.
    bool self_killed = point.fault == Fault::kKill && r.trace.hit.program == "privlog" &&
                       !r.trace.hit.privlog_child;
    // A tool that shrugged the error off and ended well showed privlog nothing.
    bool absorbed = point.fault != Fault::kKill && r.trace.hit.task_end == 0 &&
                    r.trace.hit.program != "privlog";
    r.fresh = new_messages(r.messages, plan.baseline);
    // Nor one that changed nothing: a retry or another way took its place.
    bool no_effect = r.state == plan.baseline_state && r.fresh.empty();
    r.needs_log = !self_killed && !absorbed && !no_effect;
    r.logged = r.needs_log && fault_logged(r.trace.hit, point.fault, r.messages, plan.baseline);
  }
  // The rerun: the job once more on what is left, without a fault.  In a
  // box the capture the job started is stopped first, as a stop request
  // does: the simulator's init never counts a start of a service that runs
  // already as done, and its tools wait for that.
  if (plan.box && plan.kind == JobKind::kReclaim) run_quiet({kDevsim, "request", folder, "stop"});
  if (!plan.box && !post_request(plan.kind, dev)) {
    r.problems.push_back("request not posted for the rerun");
    return r;
  }
  Trace rerun;
  {
    Holders holders(dev, layout);
    rerun = run_traced(job, Point());
  }
  clock.lap("rerun");
  if (rerun.timed_out) r.problems.push_back("the rerun did not end: " + rerun.left);
  add_all(&r.problems, check_kept(dev, layout), "after the rerun");
  add_all(&r.problems, check_finished(dev, layout), "after the rerun");
  return r;
}

bool write_result(const std::string& path, const PointResult& r) {
  std::ostringstream o;
  const Trace& t = r.trace;
  o << "started " << t.started << "\nfired " << t.fired << "\n";
  for (int i = 0; i < 4; ++i) o << "calls " << i << " " << t.calls[i] << "\n";
  o << "hit " << describe(t.hit) << "\nend " << t.hit.task_end << "\n";
  o << "log " << r.needs_log << " " << r.logged << "\n";
  o << "times " << r.times << "\n";
  for (size_t at = 0; at < r.state.size();) {
    size_t nl = r.state.find('\n', at);
    o << "state " << r.state.substr(at, nl - at) << "\n";
    at = nl == std::string::npos ? r.state.size() : nl + 1;
  }
  for (const std::string& p : r.problems) {
    std::string line = p;
    for (char& c : line) c = c == '\n' ? ' ' : c;
    o << "problem " << line << "\n";
  }
  for (const std::string& m : r.messages) o << "message " << m << "\n";
  for (const std::string& m : r.fresh) o << "fresh " << m << "\n";
  return write_file(path, o.str());
}

bool read_result(const std::string& path, PointResult* r) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    std::string key = line.substr(0, line.find(' '));
    std::string rest = line.size() > key.size() ? line.substr(key.size() + 1) : "";
    std::istringstream v(rest);
    if (key == "started") v >> r->trace.started;
    if (key == "fired") v >> r->trace.fired;
    if (key == "calls") {
      int i = 0;
      v >> i;
      if (i >= 0 && i < 4) v >> r->trace.calls[i];
    }
    if (key == "hit") r->trace.hit.program = rest;  // the description, for the report
    if (key == "end") v >> r->trace.hit.task_end;
    if (key == "log") v >> r->needs_log >> r->logged;
    if (key == "times") r->times = rest;
    if (key == "state") r->state += rest + "\n";
    if (key == "problem") r->problems.push_back(rest);
    if (key == "message") r->messages.push_back(rest);
    if (key == "fresh") r->fresh.push_back(rest);
  }
  return true;
}

}  // namespace crash
