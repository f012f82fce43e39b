// device_status.cpp - what the device shows of itself.
#include "devsim/device_status.h"

#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/device_root.h"
#include "common/proc_fds.h"
#include "common/settings.h"
#include "common/usage.h"
#include "devsim/device_files.h"

namespace devsim {

namespace {

// Takes a snapshot of a device and renders it as one line of text. read_device fills in the
// partition's use and the capture files and leaves services and counters empty. The caller adds
// them from read_services and from a Counters fed the logs line by line. capture_on and
// status_line then work from that struct alone, without touching the device again.
constexpr int64_t kMiB = 1024 * 1024;
constexpr int kBarWidth = 12;

bool contains(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

}  // namespace

// Lines must come in log order, as the flag carries from one to the next. A stop of logger_private
// and then logger_kernel gives one stop and no rotation; another logger_kernel stop after that
// adds one rotation.
void Counters::feed_property(const std::string& line) {
  if (line == "ctl.stop=logger_private") {
    ++stops;
    after_private_stop_ = true;
  } else if (line == "ctl.stop=logger_kernel") {
    if (!after_private_stop_) ++rotations;
    after_private_stop_ = false;
  }
}

void Counters::feed_log(const std::string& line) {
  if (contains(line, "freeLoggerPartitionSpace name=")) ++reclaimed;
  if (contains(line, "copy_all_log_to_sdcard srcPath=")) ++exported;
  if (contains(line, "removed without its archive copy")) ++unarchived;
  if (contains(line, "startMonitor exit")) monitor_ended = true;
}

DeviceStatus read_device(const std::string& root, bool with_holders) {
  DeviceStatus s;
  sim::Settings settings = sim::load_settings(root);
  std::string dir = sim::to_host(root, kLoggerDir);
  s.capacity = settings.logger_mb * kMiB;
  s.used = sim::bytes_under(dir);
  // In a box the partition counts its own blocks.
  sim::FsUsage u;
  // Both figures are replaced together, so use and capacity come from the same source; otherwise
  // the configured size and the summed bytes stand.
  if (sim::own_file_system(dir) && sim::fs_usage(dir, &u)) {
    s.capacity = u.size;
    s.used = u.used;
  }
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Other files still count in the partition's use but are not listed.
      if (!contains(n, "kernlog") && !contains(n, "mainlog")) continue;
      CaptureFile f;
      f.name = n;
      struct stat st;
      // A file that vanishes after readdir stays listed with size 0.
      if (lstat((dir + "/" + n).c_str(), &st) == 0) f.size = st.st_size;
      s.files.push_back(f);
    }
    closedir(d);
  }
  std::sort(s.files.begin(), s.files.end(),
            [](const CaptureFile& a, const CaptureFile& b) { return a.name < b.name; });
  if (with_holders) {
    // The prefix cut below must be the very path the search was given: with /d/logger, the target
    // /d/logger/kernlog leaves kernlog. A file in a subfolder keeps a slash in its name and so
    // matches no entry.
    std::string canonical = sim::canonical_root(dir);
    for (const sim::OpenFile& o : sim::open_files_under(canonical)) {
      std::string name = o.target.substr(canonical.size() + 1);
      for (CaptureFile& f : s.files) {
        // A process with the file open twice is listed once.
        if (f.name == name && std::find(f.holders.begin(), f.holders.end(), o.pid) == f.holders.end())
          f.holders.push_back(o.pid);
      }
    }
  }
  return s;
}

std::vector<std::pair<std::string, pid_t>> read_services(const std::string& root) {
  std::vector<std::pair<std::string, pid_t>> out;
  std::string text = read_text(sim::to_host(root, kServicesFile));
  size_t start = 0;
  // A last line without its newline is not read.
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = text.substr(start, nl - start);
    size_t sp = line.find(' ');
    if (sp == std::string::npos) continue;
    // atoi gives 0 for text that is no number. The pid must be above 0 because kill takes 0 and
    // negative values as process groups; EPERM still proves that the process exists.
    pid_t pid = static_cast<pid_t>(atoi(line.c_str() + sp + 1));
    // A record left by an init that did not end cleanly names dead pids.
    if (pid > 0 && (kill(pid, 0) == 0 || errno == EPERM)) out.emplace_back(line.substr(0, sp), pid);
  }
  return out;
}

// The whole list is rewritten through replace_file, so a reader finds the old list or the new one,
// never half of one.
void write_services(const std::string& root,
                    const std::vector<std::pair<std::string, pid_t>>& services) {
  std::string text;
  for (const auto& s : services) text += s.first + " " + std::to_string(s.second) + "\n";
  replace_file(sim::to_host(root, kServicesFile), text);
}

bool capture_on(const DeviceStatus& s) {
  for (const auto& svc : s.services) {
    if (svc.first == "logger_kernel" || svc.first == "logger_android" || svc.first == "logger_private") return true;
  }
  return false;
}

std::string status_line(const DeviceStatus& s, bool bar) {
  char use[64];
  snprintf(use, sizeof(use), "%5.1f/%lld MB", static_cast<double>(s.used) / kMiB,
           static_cast<long long>(s.capacity / kMiB));
  std::string out;
  if (bar) {
    // Multiplying before dividing keeps the fraction: 48 of 64 MB gives 48 * 12 / 64 = 9 marks and
    // 3 dots.
    int filled = s.capacity > 0 ? static_cast<int>(s.used * kBarWidth / s.capacity) : 0;
    // Summed bytes can exceed the configured capacity, and a negative count of dots would turn
    // into a huge size_t.
    filled = std::min(std::max(filled, 0), kBarWidth);
    out += "[" + std::string(static_cast<size_t>(filled), '#') +
           std::string(static_cast<size_t>(kBarWidth - filled), '.') + "] ";
  }
  out += use;
  // Most telling first: a narrow terminal cuts the end.
  out += capture_on(s) ? "  capture on" : "  capture off";
  out += "  rotations " + std::to_string(s.counters.rotations);
  out += "  files reclaimed " + std::to_string(s.counters.reclaimed);
  out += "  capture files " + std::to_string(s.files.size());
  out += "  running ";
  std::string names;
  // A name without an underscore is kept whole, since npos + 1 wraps to 0.
  for (const auto& svc : s.services) {
    // logger_kernel -> kernel, privlog_boot -> boot
    names += (names.empty() ? "" : ",") + svc.first.substr(svc.first.rfind('_') + 1);
  }
  out += names.empty() ? "-" : names;
  return out;
}

}  // namespace devsim
