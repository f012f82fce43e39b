// init_sync.cpp - the device's tools see init's reaction to a control
// property as done.
#include "common/init_sync.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "common/device_root.h"
#include "common/file.h"
#include "common/safe_path.h"

namespace sim {

namespace {

// Bounds a wait for an init that is stuck; init's own waits (a service's
// stop grace, a started service opening its file) end well before.
constexpr double kInitWaitSeconds = 10;
constexpr long kPollMicros = 100;

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Init's record; false when there is none or its init is gone.
bool read_handled(const std::string& path, off_t* offset) {
  File f(fdopen_owned(open_leaf(path, O_RDONLY), "r"));
  long pid = 0;
  long long off = 0;
  if (!f || fscanf(f.get(), "%ld %lld", &pid, &off) != 2) return false;
  if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) return false;
  *offset = static_cast<off_t>(off);
  return true;
}

// Offset just past the last complete line of |path|.
off_t complete_lines_end(const std::string& path) {
  File f(fdopen_owned(open_leaf(path, O_RDONLY), "r"));
  struct stat st;
  if (!f || fstat(fileno(f.get()), &st) != 0 || st.st_size == 0) return 0;
  off_t end = st.st_size;
  // Lines are appended whole; one still being written is not waited for.
  if (fseeko(f.get(), end - 1, SEEK_SET) == 0 && fgetc(f.get()) == '\n') return end;
  char buf[4096];
  off_t from = end > static_cast<off_t>(sizeof(buf)) ? end - static_cast<off_t>(sizeof(buf)) : 0;
  if (fseeko(f.get(), from, SEEK_SET) != 0) return 0;
  size_t n = fread(buf, 1, sizeof(buf), f.get());
  for (size_t i = n; i > 0; --i) {
    if (buf[i - 1] == '\n') return from + static_cast<off_t>(i);
  }
  return 0;
}

}  // namespace

void record_init_handled(const std::string& root, pid_t init_pid, off_t offset) {
  std::string path = to_host(root, kInitHandledFile);
  std::string tmp = path + ".tmp";
  {
    unlink(tmp.c_str());
    File f(fdopen_owned(open_leaf(tmp, O_WRONLY | O_CREAT | O_EXCL, 0644), "w"));
    if (!f) return;
    fprintf(f.get(), "%ld %lld\n", static_cast<long>(init_pid), static_cast<long long>(offset));
    if (!f.close()) return;
  }
  rename(tmp.c_str(), path.c_str());
}

void clear_init_handled(const std::string& root) {
  unlink(to_host(root, kInitHandledFile).c_str());
}

void wait_for_init(const std::string& root) {
  std::string record = to_host(root, kInitHandledFile);
  off_t handled = 0;
  if (!read_handled(record, &handled)) return;
  const off_t written = complete_lines_end(to_host(root, kPropertiesLog));
  const double deadline = now_seconds() + kInitWaitSeconds;
  while (handled < written && now_seconds() < deadline) {
    struct timespec ts{0, kPollMicros * 1000};
    nanosleep(&ts, nullptr);
    if (!read_handled(record, &handled)) return;
  }
}

}  // namespace sim
