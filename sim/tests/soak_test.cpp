// soak_test.cpp - the size monitor over thousands of polls on the
// simulated device, with capture running in bursts, rotations and
// reclamations: its descriptors, children and resident memory stay flat.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/line_counter.h"
#include "common/settings.h"
#include "device.h"
#include "support/long_test.h"

namespace {

using simtest::Boot;
using simtest::Device;
using simtest::wait_until;

// Each poll starts a df pipeline, a few milliseconds of process starts
// that no time scale removes: 10,000 polls take over a minute here.  The
// sanitized build is several times slower per process, so it soaks fewer.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPolls = 1500;
constexpr double kScale = 0.0002;
#else
constexpr long kPolls = 10000;
constexpr double kScale = 0.00005;
#endif
// Capture runs in bursts, one each tenth of the polls, each 4 MB a
// service: the partition fills and is reclaimed a few times, and no burst
// alone fills it.  A burst ends on what it wrote, not on the clock: at
// this scale the services write 20 MB a second each, so a burst timed by
// the clock writes what a loaded machine's delays let it.  The stop's own
// delay still adds to it; the partition keeps room for ~275 ms of that.
constexpr long kCycle = kPolls / 10;
constexpr int64_t kBurstBytes = 2 * (4 << 20);
// Old files to reclaim before the rotated one: each goes in a pass of its
// own, several process starts, and on a loaded machine a pass takes
// seconds.
constexpr int kOldFiles = 3;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}


pid_t parent_of(pid_t pid) {
  std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  char state = 0;
  int ppid = -1;
  if (close == std::string::npos || sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2)
    return -1;
  return ppid;
}

// Whether |pid| runs exactly "…/privlog private" in the device at |root|
// (the device's own services run under other names).
bool runs_monitor(pid_t pid, const std::string& root) {
  std::string dir = "/proc/" + std::to_string(pid);
  std::string cmd = slurp(dir + "/cmdline");
  const std::string tail = std::string("/privlog\0private\0", 17);
  if (cmd.size() < tail.size() || cmd.compare(cmd.size() - tail.size(), tail.size(), tail) != 0 ||
      std::count(cmd.begin(), cmd.end(), '\0') != 2)
    return false;
  return slurp(dir + "/environ").find("PRIVLOG_ROOT=" + root + '\0') != std::string::npos;
}

// The monitor of the device at |root|: not one of its own children caught
// between fork and exec, which look the same for a moment.
pid_t find_monitor(const std::string& root) {
  DIR* d = opendir("/proc");
  if (!d) return -1;
  pid_t found = -1;
  while (dirent* e = readdir(d)) {
    pid_t pid = atoi(e->d_name);
    if (pid > 0 && runs_monitor(pid, root) && !runs_monitor(parent_of(pid), root)) found = pid;
  }
  closedir(d);
  return found;
}

struct Sample {
  long polls = 0;
  size_t fds = 0;
  long rss_kb = 0;
  size_t children = 0;
  std::set<pid_t> zombies;
};

size_t count_fds(pid_t pid) {
  size_t n = 0;
  DIR* d = opendir(("/proc/" + std::to_string(pid) + "/fd").c_str());
  if (!d) return 0;
  while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
  closedir(d);
  return n;
}

long rss_kb(pid_t pid) {
  std::istringstream in(slurp("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  }
  return -1;
}

// Children of |pid| by their state letter.
void children_of(pid_t pid, size_t* count, std::set<pid_t>* zombies) {
  DIR* d = opendir("/proc");
  *count = 0;
  while (dirent* e = readdir(d)) {
    if (atoi(e->d_name) <= 0) continue;
    std::string stat = slurp(std::string("/proc/") + e->d_name + "/stat");
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2 || ppid != pid) continue;
    ++*count;
    if (state == 'Z') zombies->insert(atoi(e->d_name));
  }
  closedir(d);
}

// A burst of readings: a poll in flight holds a pipe and a child for a
// moment, so the quietest reading of the burst counts.  A slow machine (a
// sanitizer's build under load) may keep a tool running through a whole
// short burst: the burst goes on until it has seen the monitor with no
// child a number of times, or long enough to say it never rests.
Sample sample(pid_t pid, long polls) {
  constexpr int kQuietReadings = 40;
  constexpr int kMostReadings = 3000;
  Sample s;
  s.polls = polls;
  s.fds = SIZE_MAX;
  s.children = SIZE_MAX;
  std::set<pid_t> seen_each;
  for (int i = 0, quiet = 0; i < kMostReadings && quiet < kQuietReadings; ++i) {
    s.fds = std::min(s.fds, count_fds(pid));
    size_t n = 0;
    std::set<pid_t> z;
    children_of(pid, &n, &z);
    quiet += n == 0;
    s.children = std::min(s.children, n);
    // A zombie counts only when it is there in every reading.
    if (i == 0) {
      seen_each = z;
    } else {
      std::set<pid_t> both;
      for (pid_t p : z)
        if (seen_each.count(p)) both.insert(p);
      seen_each = both;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.zombies = seen_each;
  s.rss_kb = rss_kb(pid);
  return s;
}

void append(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::app | std::ios::binary);
  out << text;
}

// What the capture files not in |before| hold: those a burst opened.
int64_t written_since(const Device& dev, const std::vector<std::string>& before) {
  int64_t n = 0;
  for (const std::string& f : dev.capture_files()) {
    if (!std::binary_search(before.begin(), before.end(), f))
      n += std::max<int64_t>(simtest::file_size(dev.path("/logger/" + f)), 0);
  }
  return n;
}

TEST(Soak, MonitorStaysFlatOverThousandsOfPolls) {
  testing_support::long_test_starts(
      "the size monitor for %ld polls on a simulated device, each with its df pipeline", kPolls);
  // No archive copies (/data below 100 MB free), so the bursts only ever
  // fill the partition.
  Device dev({"--logger-mb", "24", "--rate-kbps", "1", "--data-free-mb", "50"});
  // Older small files: the first reclamations have something to take
  // besides the rotated file.
  for (int i = 0; i < kOldFiles; ++i) {
    for (const char* tag : {"kernlog", "mainlog"}) {
      char name[64];
      snprintf(name, sizeof(name), "/logger/%s_00000000-000000.%03d", tag, i);
      simtest::spit(dev.path(name), "old capture\n");
    }
  }
#if defined(__SANITIZE_ADDRESS__)
  // Freed memory is reused at once, so the monitor's resident memory shows
  // growth only when something is really kept.
  const char* asan = getenv("ASAN_OPTIONS");
  std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0";
  setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
  Boot boot(dev, kScale);
  sim::LineCounter polls(dev.path("/dev/log/main"), "startMonitor size=");
  sim::LineCounter reclaims(dev.path("/dev/log/main"), "freeLoggerPartitionSpace name=");
  pid_t monitor = -1;
  ASSERT_TRUE(wait_until([&] { return (monitor = find_monitor(dev.root())) > 0 && polls.count() > 0; }, 60));

  // The kernel file the monitor watches made to pass the rotation limit
  // of a 24 MB partition at once (apparent size, as df counts it): a
  // rotation, and its start reclaims that file.
  std::string kernel;
  for (const std::string& f : dev.capture_files()) {
    if (f.rfind("kernlog_", 0) == 0) kernel = f;  // the newest, written now
  }
  ASSERT_EQ(truncate(dev.path("/logger/" + kernel).c_str(), 19 << 20), 0);
  ASSERT_TRUE(wait_until([&] { return simtest::file_size(dev.path("/logger/" + kernel)) < 0; }, 60))
      << "the rotated file was never reclaimed";
  ASSERT_EQ(dev.devsim({"request", dev.root(), "stop"}).status, 0);

  long reclaimed_before = reclaims.count();
  std::vector<Sample> samples;
  long next_sample = polls.count();
  long cycle_start = next_sample;
  bool capturing = false, burst_done = false;
  std::vector<std::string> before_burst;  // sorted, as capture_files() lists
  int64_t largest_burst = 0;
  auto start = std::chrono::steady_clock::now();
  long begin = polls.count();
  while (polls.count() < begin + kPolls) {
    ASSERT_TRUE(runs_monitor(monitor, dev.root())) << "the monitor ended after " << polls.count() << " polls";
    long p = polls.count();
    auto now = std::chrono::steady_clock::now();
    if (!capturing && !burst_done) {
      // As the system would: the capture services started again.
      before_burst = dev.capture_files();
      append(dev.path("/dev/properties.log"), "ctl.start=logger_kernel\nctl.start=logger_android\n");
      capturing = true;
    } else if (capturing && written_since(dev, before_burst) >= kBurstBytes) {
      ASSERT_EQ(dev.devsim({"request", dev.root(), "stop"}).status, 0);
      // What the burst wrote, the stop's delay included (the services
      // have ended once their files no longer grow).
      int64_t wrote = written_since(dev, before_burst);
      for (int64_t last = -1; wrote != last; wrote = written_since(dev, before_burst)) {
        last = wrote;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      largest_burst = std::max(largest_burst, wrote);
      capturing = false;
      burst_done = true;
    }
    if (p - cycle_start >= kCycle) {
      cycle_start = p;
      burst_done = false;
    }
    // Not while a burst runs: the readings take long enough to overrun it.
    if (!capturing && p >= next_sample) {
      samples.push_back(sample(monitor, p));
      next_sample = p + kPolls / 20;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(capturing ? 1 : 10));
    ASSERT_LT(now - start, std::chrono::minutes(5)) << polls.count();
  }
  samples.push_back(sample(monitor, polls.count()));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::vector<std::string> props = dev.property_log();
  int rotations = 0;
  for (size_t i = 0; i + 1 < props.size(); ++i) {
    // A rotation stops the two capture services without logger_private.
    if (props[i] == "ctl.stop=logger_kernel" && (i == 0 || props[i - 1] != "ctl.stop=logger_private"))
      ++rotations;
  }
  long reclaimed = reclaims.count();
  printf("soak: %ld polls in %.1f s (%.2f ms a poll), %d rotations, %ld reclamation attempts\n",
         samples.back().polls - samples.front().polls, seconds,
         1000 * seconds / static_cast<double>(samples.back().polls - samples.front().polls), rotations,
         reclaimed);
  printf("soak: the largest burst wrote %.1f MB\n", static_cast<double>(largest_burst) / (1 << 20));
  printf("soak: %-8s %-5s %-9s %-8s %s\n", "polls", "fds", "rss_kb", "children", "zombies");
  for (const Sample& s : samples)
    printf("soak: %-8ld %-5zu %-9ld %-8zu %zu\n", s.polls, s.fds, s.rss_kb, s.children, s.zombies.size());

  EXPECT_GE(rotations, 1);
  EXPECT_GT(reclaimed, reclaimed_before) << "no reclamation during the bursts";
  const Sample& first = samples.front();
  for (const Sample& s : samples) {
    EXPECT_EQ(s.fds, first.fds) << "at poll " << s.polls;
    EXPECT_TRUE(s.zombies.empty()) << "at poll " << s.polls;
    EXPECT_LE(s.children, 1u) << "at poll " << s.polls;
    // Allocator noise, not growth: well under a page a poll over the run.
    EXPECT_LE(s.rss_kb, first.rss_kb + 256) << "at poll " << s.polls;
  }
  EXPECT_EQ(boot.stop(), 0);
}

}  // namespace
