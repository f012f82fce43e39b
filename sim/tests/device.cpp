// device.cpp - a simulated device in a temporary folder, for the tests.
#include "device.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/box.h"
#include "common/device_root.h"
#include "common/exec_args.h"
#include "common/usage.h"

// Starts programs as child processes and wraps two lifetimes around them: a temporary device
// folder and a boot running in the background. Each child goes through spawn(), with its output
// sent to temporary files that are read back once wait_status() has reaped it. Device finds its
// files through path(), so the same queries serve a plain folder and a box. Boot keeps the child's
// pid until one of its methods reaps it, then holds -1 and the remembered status and output. Tests
// declare the Device before the Boot, so that the boot ends before its folder is removed.
extern char** environ;

namespace simtest {

namespace {

// Inherited PRIVLOG_ entries are dropped, so settings in the caller's shell can't change a test;
// those in |extra| are added afterwards and do get through.
std::vector<std::string> environment(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (strncmp(*e, "PRIVLOG_", 8) != 0) env.emplace_back(*e);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int out_fd,
            int err_fd) {
  std::vector<char*> av = sim::exec_args(argv), ev = sim::exec_args(env);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&fa, out_fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, err_fd, STDERR_FILENO);
  pid_t pid = -1;
  // posix_spawn does no PATH search, so argv[0] must be a path. It returns the error number
  // itself, hence the test of rc and not of errno.
  int rc = posix_spawn(&pid, av[0], &fa, nullptr, av.data(), ev.data());
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Reaps the child, trying again when a signal interrupts the wait. An exit with 3 gives 3; a death
// by SIGKILL gives -1.
int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  Outcome r;
  char out_t[] = "/tmp/simtest-out-XXXXXX", err_t[] = "/tmp/simtest-err-XXXXXX";
  // Files, unlike pipes, take any amount of output without a reader, so the child can't block on a
  // full pipe while run() waits for it.
  int out_fd = mkstemp(out_t), err_fd = mkstemp(err_t);
  pid_t pid = spawn(argv, environment(env), out_fd, err_fd);
  if (pid > 0) r.status = wait_status(pid);
  close(out_fd);
  close(err_fd);
  r.out = slurp(out_t);
  r.err = slurp(err_t);
  unlink(out_t);
  unlink(err_t);
  return r;
}

std::string bin(const std::string& name) { return std::string(SIM_BIN_DIR) + "/" + name; }

// A missing file reads as "", the same as an empty one, so pollers may call this before the file
// exists.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// A newline at the end adds no empty last line, but empty lines between others are kept:
// "a\n\nb\n" gives "a", "", "b".
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) out.push_back(l);
  return out;
}

void spit(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  ASSERT_TRUE(out.good()) << path;
}

int64_t file_size(const std::string& path) {
  struct stat st;
  // lstat gives a symbolic link's own size, and st_size is the apparent size: a sparse file counts
  // its holes.
  return lstat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

std::vector<std::string> list_dir(const std::string& path) {
  std::vector<std::string> out;
  if (DIR* d = opendir(path.c_str())) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] != '.') out.emplace_back(e->d_name);
    }
    closedir(d);
  }
  // readdir promises no order; callers compare whole lists and take the last match as the newest,
  // so the names are sorted.
  std::sort(out.begin(), out.end());
  return out;
}

std::string box_missing() {
  std::string why = sim::box_unavailable("ext4");
  // A test's box runs the device's toybox, built from its archive.
  if (why.empty() && access(PRIVLOG_TOYBOX_ARCHIVE, R_OK) != 0)
    why = std::string("no toybox source archive at ") + PRIVLOG_TOYBOX_ARCHIVE;
  return why;
}

bool on_ci() {
  const char* ci = getenv("CI");
  return ci && strcmp(ci, "true") == 0;
}

Device::Device(const std::vector<std::string>& create_options, bool box) : box_(box) {
  const char* tmp = getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/privlog-sim-XXXXXX";
  // mkdtemp writes the chosen name over the Xs, so it needs a writable buffer that ends in a NUL.
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    // parent_ stays empty here, which tells the destructor that there is nothing to remove.
    return;
  }
  parent_ = buf.data();
  // privlog reaches the apps' directories as their users, through here.
  chmod(parent_.c_str(), 0755);
  root_ = parent_ + "/device";
  std::vector<std::string> argv{bin("privlog-devsim"), "create", root_};
  argv.insert(argv.end(), create_options.begin(), create_options.end());
  if (box) argv.insert(argv.end(), {"--tools", "toybox"});
  Outcome r = run(argv);
  EXPECT_EQ(r.status, 0) << r.err;
}

Device::~Device() {
  if (parent_.empty()) return;
  // A failed run's device (its log, events, timeline, property log) is
  // what tells why it failed; SIMTEST_KEEP_FAILED keeps it for a look.
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  if (getenv("SIMTEST_KEEP_FAILED") && t && t->result()->Failed()) {
    fprintf(stderr, "device of the failed run kept in %s\n", root_.c_str());
    return;
  }
  run({"/bin/rm", "-rf", parent_});
}

std::string Device::path(const std::string& device_path) const {
  // Plain concatenation, so |device_path| must start with a slash. The view root is asked for on
  // each call, since it can change when a box boots; don't keep a path from before the boot.
  return (box_ ? sim::view_root(root_) : root_) + device_path;
}

std::string Device::proc_dir() const {
  pid_t pid = box_ ? sim::running_box(root_) : 0;
  // /proc/PID/root leads into the file system as that process sees it, so pid 4321 gives
  // /proc/4321/root/proc. With no box running, this machine's own /proc is used.
  return pid > 0 ? "/proc/" + std::to_string(pid) + "/root/proc" : "/proc";
}

std::string Device::partition_prefix() const {
  // The box's processes name their files by the box's own paths.
  return box_ ? std::string("/logger") : sim::canonical_root(root_) + "/logger";
}

int64_t Device::partition_used() const {
  std::string logger = path("/logger");
  sim::FsUsage u;
  if (sim::own_file_system(logger) && sim::fs_usage(logger, &u)) return u.used;
  return sim::bytes_under(logger);
}

Outcome Device::tool(const std::vector<std::string>& argv) const {
  std::vector<std::string> a = argv;
  // Only the first word is rewritten, so |argv| must not be empty: "lsof" becomes the path of the
  // device's own system/bin/lsof.
  a[0] = path("/system/bin/" + a[0]);
  return run(a, {"PRIVLOG_ROOT=" + root_, "PATH=" + path("/system/bin")});
}

// The device's root is not added; callers pass it where the subcommand wants it, as in {"request",
// dev.root(), "export"}.
Outcome Device::devsim(const std::vector<std::string>& args) const {
  std::vector<std::string> a{bin("privlog-devsim")};
  a.insert(a.end(), args.begin(), args.end());
  return run(a);
}

std::vector<std::string> Device::capture_files() const {
  std::vector<std::string> out;
  for (const std::string& n : list_dir(path("/logger"))) {
    // The tag is looked for anywhere in the name, because it comes first in
    // kernlog_20000101-000000.000 but last in 20000101-000000_kernlog.
    if (n.find("kernlog") != std::string::npos || n.find("mainlog") != std::string::npos)
      out.push_back(n);
  }
  return out;
}

std::string Device::capture_name(const std::string& tag, const std::string& stamp) const {
  return box_ ? stamp + "_" + tag : tag + "_" + stamp + ".000";
}

std::vector<std::string> Device::log_messages() const {
  static const std::regex kLine(R"(^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} +\d+ +\d+ [VDIWEF] \S+ *: (.*)$)");
  std::vector<std::string> out;
  for (const std::string& l : lines(slurp(path("/dev/log/main")))) {
    std::smatch m;
    if (std::regex_match(l, m, kLine)) out.push_back(m[1].str());
  }
  return out;
}

std::vector<std::string> Device::property_log() const {
  return lines(slurp(path("/dev/properties.log")));
}

std::vector<std::string> Device::events() const { return lines(slurp(path("/dev/sim/events"))); }

Boot::Boot(const Device& dev, double time_scale, long pid_base) {
  char t[] = "/tmp/simtest-boot-XXXXXX";
  int fd = mkstemp(t);
  out_path_ = t;
  char scale[32];
  snprintf(scale, sizeof(scale), "%g", time_scale);
  std::vector<std::string> argv{bin("privlog-devsim"), "boot", dev.root(), "--time-scale", scale};
  if (dev.box()) argv.push_back("--real");
  if (pid_base > 0) argv.insert(argv.end(), {"--pid-base", std::to_string(pid_base)});
  // Both streams share one descriptor and so one file offset: neither overwrites the other, and
  // output() shows them in the order written.
  pid_ = spawn(argv, environment({}), fd, fd);
  close(fd);
  EXPECT_GT(pid_, 0);
  if (dev.box()) {
    // The wait also ends when the process does, so a boot that fails early doesn't cost the full
    // 60 seconds. Either case makes it true, hence the second running() below.
    bool up = wait_until([&] { return sim::running_box(dev.root()) > 0 || !running(); }, 60);
    EXPECT_TRUE(up && running()) << "the box did not come up: " << output();
  }
}

Boot::~Boot() {
  // Must come before the unlink: stop() reads the output file after the child has ended.
  stop();
  unlink(out_path_.c_str());
}

// May be called again, or after running() or end_with() has reaped the child: it then signals
// nothing and returns the remembered status.
int Boot::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    status_ = wait_status(pid_);
    pid_ = -1;
    out_ = slurp(out_path_);
  }
  return status_;
}

void Boot::end_with(int sig) {
  if (pid_ > 0) {
    kill(pid_, sig);
    status_ = wait_status(pid_);
    pid_ = -1;
    out_ = slurp(out_path_);
  }
}

void Boot::signal(int sig) {
  // The guard matters: kill() with pid -1 would signal every process this user may signal.
  if (pid_ > 0) kill(pid_, sig);
}

bool Boot::running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs.
  if (waitpid(pid_, &status, WNOHANG) != pid_) return true;
  // Ended on its own: reaped here, so nothing signals its pid again.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  pid_ = -1;
  out_ = slurp(out_path_);
  return false;
}

const std::string& Boot::output() {
  // Read afresh while the child runs; after that, out_ holds the final text. A later call may
  // change the string behind the returned reference.
  if (pid_ > 0) out_ = slurp(out_path_);
  return out_;
}

bool wait_until(const std::function<bool()>& cond, double seconds) {
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    // Tested before the clock, so the condition is tried at least once even with a limit of 0. Its
    // own running time counts towards the limit.
    if (cond()) return true;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The nanosecond part may be negative and still sums correctly: from 1.9 s to 3.1 s is 2 - 0.8
    // = 1.2.
    double elapsed = static_cast<double>(now.tv_sec - start.tv_sec) +
                     static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
    if (elapsed > seconds) return false;
    struct timespec ts{0, 5 * 1000000};
    nanosleep(&ts, nullptr);
  }
}

}  // namespace simtest
