// df_probe.h - sizes of the private log partition and of /data from df.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/platform.h"

// One run of df: the first line that names the private log partition and
// the first that names /data, so one decision reads both sizes from one
// moment.  Each size is read from its line when asked for and logs its own
// line then; nothing when the line is missing or holds no size.
class DfSnapshot {
 public:
  // A snapshot of no lines, until retake() fills it.
  DfSnapshot() = default;
  // Runs df; a df that cannot be started gives a snapshot of no lines.
  static DfSnapshot take() {
    DfSnapshot s;
    s.retake();
    return s;
  }
  // Runs df again into this snapshot, in place of what it held: no copy
  // of a fresh snapshot over it.
  void retake();

  // Whole megabytes.
  std::optional<int> loggerTotal() const;
  std::optional<int> loggerFree() const;
  std::optional<int> dataFree() const;
  // Whether loggerTotal() would give a size; not logged.
  bool knowsLoggerTotal() const;
  // The Used field of the private log partition's line, in KiB; not logged.
  std::optional<int64_t> loggerUsedKiB() const;

 private:
  bool hasLogger_ = false, hasData_ = false;
  // Each read only while its flag says a line is kept there.
  char logger_[platform::kOutputLineSize];
  char data_[platform::kOutputLineSize];
};

// One run of df each, for callers that need a single size.
std::optional<int> probeLoggerPartitionTotalSize();
std::optional<int> probeLoggerPartitionFreeSize();
std::optional<int> probeDataPartitionFreeSize();

// The same sizes with a failed reading as 0, for callers that need a number.
int getLoggerPartitionTotalSize();
int getLoggerPartitionFreeSize();
int getDataPartitionFreeSize();
