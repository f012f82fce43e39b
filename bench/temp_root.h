// temp_root.h - one temporary folder for every device of a bench run, and
// a sweeper process that removes it when the run ends, however it ends.
#pragma once

#include <sys/types.h>

#include <string>

namespace bench {

// Makes $TMPDIR/privlog-bench.XXXXXX (TMPDIR defaults to /tmp) and points
// TMPDIR at it, so that every device a benchmark lays out lands inside.
// A sweeper child waits for this process to let go of a pipe, which the
// kernel does for it when a signal (SIGINT, SIGTERM) ends it, and then
// removes the folder; the destructor lets go and waits for the removal.
class TempRoot {
 public:
  TempRoot();
  ~TempRoot();
  TempRoot(const TempRoot&) = delete;
  TempRoot& operator=(const TempRoot&) = delete;

  bool ok() const { return sweeper_ > 0; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  int release_ = -1;  // write end of the pipe the sweeper reads
  pid_t sweeper_ = -1;
};

}  // namespace bench
