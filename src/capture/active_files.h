// active_files.h - the capture files that no deletion may take while their
// services run, whatever lsof shows.
#pragma once

#include "platform/platform.h"

// Whether init shows a capture service of |tag| running (init.svc.NAME):
// logger_kernel writes kernlog files, logger_android and logger_private
// mainlog files.
bool capture_service_runs(const char* tag);

// The newest capture file of each tag whose service runs: the file being
// written, as a journal keeps its active file.  A policy that hides the
// services from lsof gives a clean run that shows nothing held, so a
// deletion must not rest on lsof alone.  Lists the partition once, and
// only when a service runs.
class ActiveFiles {
 public:
  ActiveFiles();
  // Whether |srcPath|, a path under /logger/, is one of them.
  bool contains(const char* srcPath) const;

 private:
  char kernel_[platform::kPathSize] = {};
  char main_[platform::kPathSize] = {};
};
