// timeline_recorder.cpp - init's side of the timeline.
#include "devsim/timeline_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/device_root.h"
#include "common/safe_path.h"
#include "common/usage.h"
#include "devsim/device_files.h"

namespace devsim {

namespace {

// Often enough for a smooth curve in a plot of a whole run, seldom enough
// that a day's run stays a few thousand lines.  Every file that comes or
// goes takes a sample of its own, so no step of the curve is missed.
constexpr double kSampleWallSeconds = 0.05;
constexpr char kKernelTag[] = "kernlog";
constexpr char kMainTag[] = "mainlog";

}  // namespace

TimelineRecorder::TimelineRecorder(std::string root, double scale, double wall_start)
    : root_(std::move(root)), scale_(scale), wall_start_(wall_start) {
  // Each boot's timeline starts afresh: device time starts again with it.
  out_ = sim::open_under(root_, sim::kTimelineFile, O_WRONLY | O_APPEND | O_CREAT | O_TRUNC, 0644);
  Record boot;
  boot.mark = Mark::Boot;
  append(boot, wall_start_);
}

void TimelineRecorder::append(Record r, double wall_now) {
  if (!out_) return;
  r.t = (wall_now - wall_start_) / scale_;
  std::string line = sim::format_record(r);
  ssize_t w = write(out_.get(), line.data(), line.size());
  (void)w;  // a record for people and tests, never a decision
}

void TimelineRecorder::scan(double wall_now, bool force_sample) {
  std::string dir = sim::to_host(root_, kLoggerDir);
  std::map<std::string, int64_t> now;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.find(kKernelTag) == std::string::npos && n.find(kMainTag) == std::string::npos) continue;
      struct stat st;
      now[n] = lstat((dir + "/" + n).c_str(), &st) == 0 ? st.st_size : 0;
    }
    closedir(d);
  }
  bool changed = force_sample;
  for (const auto& f : now) {
    if (files_.count(f.first)) continue;
    Record r;
    r.mark = Mark::New;
    r.name = f.first;
    append(r, wall_now);
    changed = true;
  }
  for (const auto& f : files_) {
    if (now.count(f.first)) continue;
    Record r;
    r.mark = Mark::Gone;
    r.name = f.first;
    r.archived = access(sim::to_host(root_, std::string(kLogCopyDir) + "/" + f.first).c_str(), F_OK) == 0;
    append(r, wall_now);
    changed = true;
  }
  files_ = std::move(now);
  if (!changed && wall_now - last_sample_ < kSampleWallSeconds) return;

  // The current pair as the monitor measures it: the newest of each tag,
  // newest being last in byte order.
  Record use;
  use.mark = Mark::Use;
  sim::FsUsage u;
  use.used = sim::own_file_system(dir) && sim::fs_usage(dir, &u) ? u.used : sim::bytes_under(dir);
  for (const char* tag : {kKernelTag, kMainTag}) {
    for (auto it = files_.rbegin(); it != files_.rend(); ++it) {
      if (it->first.find(tag) == std::string::npos) continue;
      use.pair += it->second;
      break;
    }
  }
  append(use, wall_now);
  last_sample_ = wall_now;
}

void TimelineRecorder::step(double wall_now, const Counters& counters,
                            const std::vector<std::string>& log_lines, bool boot_running) {
  bool marked = false;
  for (int i = seen_.rotations; i < counters.rotations; ++i, marked = true) {
    Record r;
    r.mark = Mark::Rotation;
    append(r, wall_now);
  }
  for (int i = seen_.stops; i < counters.stops; ++i, marked = true) {
    Record r;
    r.mark = Mark::Stop;
    append(r, wall_now);
  }
  seen_ = counters;
  for (const std::string& line : log_lines) {
    if (std::optional<Record> r = sim::mark_of_message(sim::logcat_message(line))) {
      append(std::move(*r), wall_now);
      marked = true;
    }
  }
  scan(wall_now, marked);
  if (boot_running_ && !boot_running) {
    Record r;
    r.mark = Mark::BootEnd;
    append(r, wall_now);
  }
  boot_running_ = boot_running;
}

void TimelineRecorder::shutdown(double wall_now, const Counters& counters,
                                const std::vector<std::string>& log_lines) {
  step(wall_now, counters, log_lines, false);
  Record r;
  r.mark = Mark::Shutdown;
  append(r, wall_now);
}

}  // namespace devsim
