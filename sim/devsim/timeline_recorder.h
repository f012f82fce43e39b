// timeline_recorder.h - init's side of the timeline: samples the partition
// and writes the marks of privlog's work as init sees them, one boot's
// worth (a boot starts the file afresh).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/file.h"
#include "devsim/device_status.h"
#include "common/timeline.h"

namespace devsim {

using sim::Mark;
using sim::Record;

class TimelineRecorder {
 public:
  // |wall_start| is the boot's moment on the monotonic clock; device time
  // runs |scale| times as long as wall time.
  TimelineRecorder(std::string root, double scale, double wall_start);
  // One step of init at |wall_now|: the counters so far, the device log
  // lines read since the last step, whether the boot-time process runs.
  void step(double wall_now, const Counters& counters, const std::vector<std::string>& log_lines,
            bool boot_running);
  // Init's last step, once everything it started is stopped.
  void shutdown(double wall_now, const Counters& counters,
                const std::vector<std::string>& log_lines);

 private:
  void append(Record r, double wall_now);
  void scan(double wall_now, bool force_sample);

  std::string root_;
  double scale_, wall_start_;
  sim::Fd out_;
  std::map<std::string, int64_t> files_;  // capture files on the partition, by name
  Counters seen_;
  bool boot_running_ = false;
  double last_sample_ = -1;
};

}  // namespace devsim
