// host.cpp - the device sandbox backend.
//
// A build machine has no Android, so the device lives under $PRIVLOG_ROOT:
// fixed device paths resolve below it (the tools too, so /system/bin/df is
// $PRIVLOG_ROOT/system/bin/df), properties are files in dev/properties with
// every write also appended to dev/properties.log (which is how init, or a
// test, sees ctl.start and ctl.stop), and the log is dev/log/main in
// logcat's threadtime layout.  $PRIVLOG_TIME_SCALE scales every pause.
// Without $PRIVLOG_ROOT it runs only in the simulator's box.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/bounded.h"
#include "platform/log_line.h"
#include "platform/platform.h"
#include "platform/proc_fds.h"
#include "platform/spawn.h"
#include "platform/tzif.h"

extern char** environ;

namespace platform {

namespace {

constexpr char kRootEnv[] = "PRIVLOG_ROOT";
constexpr char kTimeScaleEnv[] = "PRIVLOG_TIME_SCALE";
constexpr char kPropertiesDir[] = "/dev/properties";
constexpr char kDevDir[] = "/dev";
constexpr char kPropertiesLog[] = "/dev/properties.log";
constexpr char kLogDir[] = "/dev/log";
constexpr char kMainLog[] = "/dev/log/main";

// Without a root, device paths are the machine's own.  Only the
// simulator's box lays out a device's tree there, and it marks its /dev
// with this file; anywhere else the build machine's /dev would take the
// device's log and properties.
constexpr char kBoxMarker[] = "/dev/privlog-box";
constexpr char kUnsandboxed[] =
    "privlog: this is the host build, and PRIVLOG_ROOT is not set: it would write into this "
    "machine's /dev.\n"
    "Run it in a device folder (PRIVLOG_ROOT=DIR, with DIR made by privlog-devsim create), or let "
    "the simulator run it (privlog-devsim boot DIR, privlog-devsim request DIR OP).\n";

[[noreturn]] void refuse_unsandboxed() {
  ssize_t w = ::write(STDERR_FILENO, kUnsandboxed, sizeof(kUnsandboxed) - 1);
  (void)w;
  // As the command line's own refusals: exit status 1, nothing else done.
  _exit(1);
}

// Asked before every device path is resolved, so nothing of the machine's
// is touched before a refusal.
const char* root() {
  const char* r = getenv(kRootEnv);
  if (r && *r) return r;
  static const bool in_box = ::access(kBoxMarker, F_OK) == 0;
  if (!in_box) refuse_unsandboxed();
  return "";
}

// A device path resolved under the root; empty when it would not fit.
class HostPath {
 public:
  explicit HostPath(const char* device_path) {
    ok_ = bformat(buf_, "%s%s", device_path[0] == '/' ? root() : "", device_path);
    if (!ok_) buf_[0] = '\0';
  }
  bool ok() const { return ok_; }
  const char* c_str() const { return buf_; }

 private:
  char buf_[PATH_MAX];
  bool ok_;
};

void make_dirs(const char* device_dir) {
  HostPath p(device_dir);
  if (!p.ok()) return;
  char tmp[PATH_MAX];
  if (!bformat(tmp, "%s", p.c_str())) return;
  for (char* s = tmp + 1; *s; ++s) {
    if (*s != '/') continue;
    *s = '\0';
    mkdir(tmp, 0755);
    *s = '/';
  }
  mkdir(tmp, 0755);
}

bool valid_key(const char* key) {
  size_t n = strlen(key);
  return n > 0 && n < kPropKeyMax && strchr(key, '/') == nullptr && key[0] != '.';
}

bool is_control(const char* key) {
  return strcmp(key, "ctl.start") == 0 || strcmp(key, "ctl.stop") == 0;
}

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Opens (creating) a file of the sandbox's dev/ tree; its folder is made
// only when missing, since a run writes several lines.
UniqueFd open_in(const char* device_dir, const char* host_path, int flags) {
  UniqueFd fd(::open(host_path, flags | O_CREAT | O_CLOEXEC, 0644));
  if (!fd && errno == ENOENT) {
    make_dirs(device_dir);
    fd.reset(::open(host_path, flags | O_CREAT | O_CLOEXEC, 0644));
  }
  return fd;
}

// One write in append mode, so lines of concurrent processes never mix.
bool append_line(const char* device_dir, const char* device_file, const char* line, size_t n) {
  HostPath p(device_file);
  if (!p.ok()) return false;
  UniqueFd fd = open_in(device_dir, p.c_str(), O_WRONLY | O_APPEND);
  if (!fd) return false;
  ssize_t w = write(fd.get(), line, n);
  return w == static_cast<ssize_t>(n) && fd.close();
}

// Environment of a sandbox tool: ours, with PATH on the sandbox tools and
// no locale, as on the device.  Built once per root (tests that call the
// library directly move between roots).
class ToolEnv {
 public:
  char* const* envp() {
    if (vars_.empty() || root_ != root()) build();
    return ptrs_.data();
  }

 private:
  void build() {
    root_ = root();
    vars_.clear();
    ptrs_.clear();
    for (char** e = environ; e && *e; ++e) {
      if (strncmp(*e, "PATH=", 5) == 0 || strncmp(*e, "LC_ALL=", 7) == 0) continue;
      vars_.emplace_back(*e);
    }
    vars_.push_back("PATH=" + root_ + kToolsDir);
    vars_.back().pop_back();  // no trailing "/"
    vars_.push_back("LC_ALL=C");
    for (auto& v : vars_) ptrs_.push_back(&v[0]);
    ptrs_.push_back(nullptr);
  }

  std::string root_;
  std::vector<std::string> vars_;
  std::vector<char*> ptrs_;
};

ToolEnv& tool_env() {
  static ToolEnv env;
  return env;
}

// The device log, open for the life of the process, with the process's
// pid and thread: a line costs one write.  Opened again when the root
// changes (tests that call the library move between roots).
class MainLog {
 public:
  bool append(const char* line, size_t n) {
    if (!usable() && !reopen(O_CREAT)) return false;
    ssize_t w = write(fd_.get(), line, n);
    return w == static_cast<ssize_t>(n);
  }
  // Read once per process, and forgotten by a forked child (see
  // main_log()).  privlog runs one thread, so its thread id is its pid.
  int pid() {
    if (pid_ == 0) pid_ = static_cast<int>(getpid());
    return pid_;
  }
  int tid() { return pid(); }
  void forget_ids() { pid_ = 0; }
  // Open from now on, where a log is; none is created for a process that
  // may log nothing.
  int hold() {
    if (!usable()) reopen(0);
    return fd_.get();
  }

 private:
  bool usable() const { return fd_ && root_ == root(); }
  bool reopen(int create) {
    root_ = root();
    HostPath p(kMainLog);
    fd_ = !p.ok() ? UniqueFd()
          : create ? open_in(kLogDir, p.c_str(), O_WRONLY | O_APPEND)
                   : UniqueFd(::open(p.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    return static_cast<bool>(fd_);
  }

  std::string root_;
  UniqueFd fd_;
  int pid_ = 0;
};

MainLog& main_log();

void forget_ids_in_child() { main_log().forget_ids(); }

MainLog& main_log() {
  static MainLog log;
  static bool registered = pthread_atfork(nullptr, nullptr, forget_ids_in_child) == 0;
  (void)registered;
  return log;
}

// Local time for the log's stamps.  The C library's first localtime_r
// reads the zone through stdio and its own tables (a dozen calls and pages
// each run); here /etc/localtime is read once, in one read, and looked up
// in place.  A TZ in the environment, a file this cannot read, or a time
// left to a daylight saving rule goes to the C library as before.
class LocalZone {
 public:
  struct tm at(time_t t) {
    if (!read_) read();
    struct tm tm = {};
    std::optional<int32_t> offset =
        size_ > 0 ? tzif_offset(std::string_view(file_, size_), t) : std::nullopt;
    if (!offset) {
      localtime_r(&t, &tm);
      return tm;
    }
    CivilTime c = civil_time(static_cast<int64_t>(t) + *offset);
    tm.tm_year = static_cast<int>(c.year - 1900);
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    return tm;
  }

 private:
  void read() {
    read_ = true;
    if (getenv("TZ")) return;
    UniqueFd fd(::open(kZoneFile, O_RDONLY | O_CLOEXEC));
    if (!fd) return;
    ssize_t n;
    while ((n = ::read(fd.get(), file_, sizeof(file_))) < 0 && errno == EINTR) {
    }
    // A file that fills the buffer may go on: the C library reads it.
    if (n > 0 && static_cast<size_t>(n) < sizeof(file_)) size_ = static_cast<size_t>(n);
  }

  static constexpr char kZoneFile[] = "/etc/localtime";
  // The largest zones' files are under 4 KB; only what is read is touched.
  static constexpr size_t kZoneFileMax = 16 * 1024;
  bool read_ = false;
  size_t size_ = 0;
  char file_[kZoneFileMax];
};

LocalZone& local_zone() {
  static LocalZone zone;
  return zone;
}

double time_scale() {
  const char* s = getenv(kTimeScaleEnv);
  if (!s || !*s) return 1.0;
  char* end = nullptr;
  double v = strtod(s, &end);
  if (end == s || *end != '\0' || !isfinite(v) || v <= 0) return 1.0;
  return v;
}

char priority_letter(int prio) {
  static const char kLetters[] = "??VDIWEF";
  return prio >= 0 && prio < 8 ? kLetters[prio] : '?';
}

}  // namespace

int property_get(const char* key, char* value, const char* def) {
  value[0] = '\0';
  size_t n = 0;
  char file[PATH_MAX];
  if (valid_key(key) && bformat(file, "%s/%s", kPropertiesDir, key)) {
    UniqueFile f = platform::fopen(file, "r");
    if (f) {
      n = fread(value, 1, kPropValueMax - 1, f.get());
      value[n] = '\0';
      char* nl = static_cast<char*>(memchr(value, '\n', n));
      if (nl) {
        *nl = '\0';
        n = static_cast<size_t>(nl - value);
      }
    }
  }
  if (n == 0) {
    snprintf(value, kPropValueMax, "%s", def);
    n = strlen(value);
  }
  return static_cast<int>(n);
}

int property_set(const char* key, const char* value) {
  if (!valid_key(key) || strlen(value) >= kPropValueMax) return -1;
  char line[kPropKeyMax + kPropValueMax + 2];
  if (!bformat(line, "%s=%s\n", key, value)) return -1;
  if (!append_line(kDevDir, kPropertiesLog, line, strlen(line))) return -1;
  if (is_control(key)) return 0;

  // Replace the value file atomically: readers see the old or the new value.
  char dev_file[PATH_MAX], dev_tmp[PATH_MAX];
  if (!bformat(dev_file, "%s/%s", kPropertiesDir, key) ||
      !bformat(dev_tmp, "%s/.%s.%d", kPropertiesDir, key, static_cast<int>(getpid())))
    return -1;
  HostPath file(dev_file), tmp(dev_tmp);
  if (!file.ok() || !tmp.ok()) return -1;
  UniqueFd fd = open_in(kPropertiesDir, tmp.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW);
  if (!fd) return -1;
  bool ok = write_all(fd.get(), value, strlen(value)) && fd.close();
  if (!ok || rename(tmp.c_str(), file.c_str()) != 0) {
    unlink(tmp.c_str());
    return -1;
  }
  return 0;
}

int android_log_vprint(int prio, const char* tag, const char* fmt, va_list ap) {
  char msg[kLogMessageMax];
  size_t n = format_log_message(msg, fmt, ap);
  char escaped[kEscapedMax];
  escape_log_message(std::string_view(msg, n), escaped, sizeof(escaped));

  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm = local_zone().at(ts.tv_sec);
  MainLog& log = main_log();
  char line[kEscapedMax + 128];
  int len = snprintf(line, sizeof(line), "%02d-%02d %02d:%02d:%02d.%03ld %5d %5d %c %-8s: %s\n",
                     tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                     ts.tv_nsec / 1000000, log.pid(), log.tid(), priority_letter(prio), tag, escaped);
  if (len < 0) return -1;
  size_t size = static_cast<size_t>(len) < sizeof(line) ? static_cast<size_t>(len) : sizeof(line) - 1;
  return log.append(line, size) ? 1 : -1;
}

int hold_log_open() { return main_log().hold(); }

Command spawn_tool(const char* const argv[]) {
  HostPath p(argv[0]);
  if (!p.ok()) return {};
  return spawn_captured(p.c_str(), argv, tool_env().envp());
}

int run_tool(const char* const argv[]) {
  HostPath p(argv[0]);
  if (!p.ok()) return -1;
  return spawn_and_wait(p.c_str(), argv, tool_env().envp());
}

StartedTool start_tool(const char* const argv[]) {
  HostPath p(argv[0]);
  return StartedTool(p.ok() ? spawn_inherited(p.c_str(), argv, tool_env().envp()) : -1);
}

bool exists(const char* path) {
  HostPath p(path);
  return p.ok() && ::access(p.c_str(), F_OK) == 0;
}

int access_error(const char* path) {
  HostPath p(path);
  if (!p.ok()) return ENAMETOOLONG;
  return ::access(p.c_str(), F_OK) == 0 ? 0 : errno;
}

UniqueFd open(const char* path, int flags, mode_t mode) {
  HostPath p(path);
  if (!p.ok()) {
    errno = ENAMETOOLONG;
    return UniqueFd();
  }
  return UniqueFd(::open(p.c_str(), flags | O_CLOEXEC, mode));
}

UniqueFile fopen(const char* path, const char* mode) {
  HostPath p(path);
  char m[8];
  // "e": close-on-exec, so no shell command inherits the stream.
  if (!p.ok() || !bformat(m, "%se", mode)) {
    errno = ENAMETOOLONG;
    return UniqueFile();
  }
  return UniqueFile(::fopen(p.c_str(), m));
}

namespace {

// Runs |call| on the sandbox path of |path|: -1 and ENAMETOOLONG when the
// mapped path does not fit.
template <typename Call>
int on_host_path(const char* path, Call call) {
  HostPath p(path);
  if (!p.ok()) {
    errno = ENAMETOOLONG;
    return -1;
  }
  return call(p.c_str());
}

}  // namespace

int stat(const char* path, struct stat* st) {
  return on_host_path(path, [st](const char* p) { return ::stat(p, st); });
}

int remove(const char* path) {
  return on_host_path(path, [](const char* p) { return ::unlink(p); });
}

int lstat(const char* path, struct stat* st) {
  return on_host_path(path, [st](const char* p) { return ::lstat(p, st); });
}

int fstat(int fd, struct stat* st) { return ::fstat(fd, st); }

int kill(pid_t pid, int sig) { return ::kill(pid, sig); }

bool process_holds(pid_t pid, int fd, const char* path) {
  HostPath p(path);
  if (!p.ok()) return false;
  if (fd_holds(pid, fd, p.c_str())) return true;
  // The links name the file as the kernel does: through no symbolic link
  // on the way to the root.
  char real[PATH_MAX];
  return realpath(p.c_str(), real) != nullptr && fd_holds(pid, fd, real);
}

long wait_ms(unsigned seconds) { return static_cast<long>(seconds * 1000.0 * time_scale()); }

void sleep(unsigned seconds) {
  double total = seconds * time_scale();
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(total);
  ts.tv_nsec = static_cast<long>((total - static_cast<double>(ts.tv_sec)) * 1e9);
  while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
