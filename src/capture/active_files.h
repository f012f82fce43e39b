// active_files.h - the capture files that no deletion may take while their
// services run, whatever lsof shows.
#pragma once

#include "platform/platform.h"

// How many capture services of |tag| init shows in any state but stopped
// (init.svc.NAME): logger_kernel writes kernlog files, logger_android and
// logger_private mainlog files.
int running_capture_services(const char* tag);

// The files the running capture services write, as a journal keeps its
// active file.  A policy that hides the services from lsof gives a clean
// run that shows nothing held, so a deletion must not rest on lsof alone.
// Each service writes one file at a time, named by its start, so while N
// services of a tag run the N newest files of that tag are kept; and the
// newest file each running service named as its capture script names it
// (logger_private runs on across the rotations of the other two, so after
// one its file is older than both of logger_android's last ones).  Lists
// the partition once, and only when a service runs.
class ActiveFiles {
 public:
  ActiveFiles();
  // Whether |srcPath|, a path under /logger/, is one of them.
  bool contains(const char* srcPath) const;

 private:
  // Slots 0 to 2: the newest kernlog and the two newest mainlog files;
  // from kByName on, the newest file of each service by its name.
  static constexpr int kByName = 3;
  static constexpr int kMaxKept = kByName + 3;
  char kept_[kMaxKept][platform::kPathSize] = {};
};
