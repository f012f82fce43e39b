// active_files.h - the capture files that no deletion may take while their
// services run, whatever lsof shows.
#pragma once

#include "platform/platform.h"
#include "probes/capture_files.h"

// How many capture services of |tag| init shows in any state but stopped
// (init.svc.NAME): logger_kernel writes kernlog files, logger_android and
// logger_private mainlog files.
int running_capture_services(const char* tag);

// While N services of a tag run, the N newest capture files of that tag:
// the files being written, as a journal keeps its active file (each
// service writes one file at a time, named by its start).  A policy that
// hides the services from lsof gives a clean run that shows nothing held,
// so a deletion must not rest on lsof alone.  Lists the partition once,
// and only when a service runs.
class ActiveFiles {
 public:
  ActiveFiles();
  // Whether |srcPath|, a path under /logger/, is one of them.
  bool contains(const char* srcPath) const;

 private:
  LastFileNames kernel_;
  LastFileNames main_;
};
