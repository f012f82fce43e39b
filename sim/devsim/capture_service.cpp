// capture_service.cpp - the capture services logger_kernel and
// logger_android (and the idle logger_private) that init runs.
//
// Each start opens a new capture file named so that byte order is age
// order, appends text at the configured rate and holds the file open until
// SIGTERM.  On a folder device it writes nothing past the partition's
// configured size, as a writer on a full file system: its writes fail until
// room is made.  In a box the partition is a file system of its own and its
// writes fail as the file system says (ENOSPC).  The events record when the
// failures began ("full NAME") and ended ("room NAME").
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"
#include "common/settings.h"
#include "common/usage.h"
#include "devsim/capture_text.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"

namespace devsim {

namespace {

constexpr int64_t kMiB = 1024 * 1024;
constexpr double kTickDeviceSeconds = 0.1;
constexpr double kMinTickSeconds = 0.005;
constexpr size_t kMaxChunk = 1 << 20;  // one tick never writes more

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// TAG_YYYYMMDD-HHMMSS.mmm, |bump_ms| later than now (to step past a name
// that exists already).
std::string file_name(const char* tag, long bump_ms) {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  long long ms = static_cast<long long>(tv.tv_sec) * 1000 + tv.tv_usec / 1000 + bump_ms;
  time_t secs = static_cast<time_t>(ms / 1000);
  struct tm tm;
  localtime_r(&secs, &tm);
  char name[64];
  snprintf(name, sizeof(name), "%s_%04d%02d%02d-%02d%02d%02d.%03lld", tag, tm.tm_year + 1900,
           tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, ms % 1000);
  return name;
}

// Waits up to |seconds| for SIGTERM or SIGINT; true when one came.
bool wait_for_stop(double seconds) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  struct timespec ts;
  ts.tv_sec = static_cast<time_t>(seconds);
  ts.tv_nsec = static_cast<long>((seconds - static_cast<double>(ts.tv_sec)) * 1e9);
  int sig = sigtimedwait(&set, nullptr, &ts);
  return sig == SIGTERM || sig == SIGINT;
}

void block_stop_signals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

// New lines of the device log since the last call, for the main log.
class LogTail {
 public:
  explicit LogTail(std::string host_path) : path_(std::move(host_path)) {
    struct stat st;
    if (stat(path_.c_str(), &st) == 0) offset_ = st.st_size;
  }
  std::string take() {
    sim::File f(sim::fdopen_owned(sim::open_leaf(path_, O_RDONLY), "r"));
    if (!f || fseeko(f.get(), offset_, SEEK_SET) != 0) return "";
    std::string out;
    char buf[4096];
    size_t n;
    while (out.size() < 65536 && (n = fread(buf, 1, sizeof(buf), f.get())) > 0) out.append(buf, n);
    size_t end = out.rfind('\n');
    if (end == std::string::npos) return "";
    out.resize(end + 1);
    offset_ += static_cast<off_t>(out.size());
    return out;
  }

 private:
  std::string path_;
  off_t offset_ = 0;
};

}  // namespace

int run_service(const std::string& kind, const std::string& root) {
  block_stop_signals();
  const char* tag = kind == "kernel" ? "kernlog" : kind == "main" ? "mainlog" : nullptr;
  if (!tag) {
    // logger_private: nothing to capture here, it only has to run and stop.
    while (!wait_for_stop(3600)) {
    }
    return 0;
  }
  sim::Settings settings = sim::load_settings(root);
  double scale = time_scale_from_env();
  std::string dir = sim::to_host(root, kLoggerDir);

  std::string name;
  sim::Fd fd;
  for (long bump = 0; bump < 100000 && !fd; ++bump) {
    name = file_name(tag, bump);
    fd = sim::Fd(open((dir + "/" + name).c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd && errno != EEXIST) break;
  }
  if (!fd) {
    fprintf(stderr, "privlog-devsim: cannot create a %s file in %s: %s\n", tag, dir.c_str(),
            strerror(errno));
    return 1;
  }
  append_event(root, "open " + name);

  sim::Fd lock = sim::open_under(root, kLockFile, O_RDWR | O_CREAT, 0644);
  const int64_t capacity = settings.logger_mb * kMiB;
  // A partition of its own (a box) says itself when it is full.
  const bool real = sim::own_file_system(dir);
  const double rate = static_cast<double>(settings.rate_kbps) * 1024.0;  // bytes per device s
  const double tick = std::max(kMinTickSeconds, kTickDeviceSeconds * scale);
  KernelText kernel;
  MainText main_text;
  LogTail device_log(sim::to_host(root, kMainLog));
  const double started = now_seconds();
  double owed = 0;  // bytes due at the configured rate and not yet written
  double last = started;
  bool lost_reported = false;
  bool full = false;  // text is being lost for want of room
  std::string carry;  // the next text, kept until it fits

  while (!wait_for_stop(tick)) {
    double t = now_seconds();
    owed += rate * (t - last) / scale;
    last = t;
    double uptime = (t - started) / scale;
    // The check of room and the write are one step for both services.
    if (lock && !real) flock(lock.get(), LOCK_EX);
    int64_t room = real ? static_cast<int64_t>(kMaxChunk) : capacity - sim::bytes_under(dir);
    // Text past the room fails to be written and is lost, as on a full
    // file system; no backlog piles up to burst out once room is made.
    double fits = static_cast<double>(std::max<int64_t>(room, 0));
    if (!real && (owed > fits) != full) {
      full = !full;
      // Once per stretch, as a device's log would say so.
      append_event(root, (full ? "full " : "room ") + name);
    }
    owed = std::min(owed, fits);
    // The main log carries the device's own log lines as they come.
    if (tag[0] == 'm') carry += device_log.take();
    std::string chunk;
    for (;;) {
      if (carry.empty()) carry = tag[0] == 'm' ? main_text.next() : kernel.next(uptime);
      if (static_cast<double>(chunk.size() + carry.size()) > owed || chunk.size() >= kMaxChunk) break;
      chunk += carry;
      carry.clear();
    }
    ssize_t w = chunk.empty() ? 0 : write(fd.get(), chunk.data(), chunk.size());
    if (lock && !real) flock(lock.get(), LOCK_UN);
    if (w > 0) owed -= static_cast<double>(w);
    if (real && !chunk.empty()) {
      // A short write is the file system running out as well; what did not
      // fit is lost, as on a device.
      bool no_room = (w < 0 && errno == ENOSPC) || (w >= 0 && static_cast<size_t>(w) < chunk.size());
      if (no_room != full) {
        full = no_room;
        append_event(root, (full ? "full " : "room ") + name);
      }
      if (no_room) owed = 0;
    }

    struct stat st;
    if (!lost_reported && fstat(fd.get(), &st) == 0 && st.st_nlink == 0) {
      append_event(root, "lost " + name);  // deleted while this service held it
      lost_reported = true;
    }
  }
  fd.reset();
  append_event(root, "close " + name);
  return 0;
}

}  // namespace devsim
