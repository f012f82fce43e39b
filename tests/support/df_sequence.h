// df_sequence.h - a stand-in df whose output changes from call to call.
//
// The n-th run of df prints the n-th text given (the last one again once
// they run out), so a test can lead the capture control through its
// branches.  Each run also notes how many descriptors and zombie children
// the process that ran it (privlog, through popen's shell) has, which shows
// whether a long-lived caller leaks per call.  Only shell builtins run
// besides cat, so a run stays cheap.
#pragma once

#include <string>
#include <vector>

#include "support/sandbox.h"

namespace testing_support {

class DfSequence {
 public:
  DfSequence(const Sandbox& dev, const std::vector<std::string>& texts);

  // Runs |script| (sh, in the df process, before it prints) on the n-th
  // run, counted from 0: the device changing between two readings.
  void on_call(int n, const std::string& script) const;

  // How many times df has run.
  int calls() const;
  // Per run: open descriptors of the caller of the shell.
  std::vector<int> caller_fds() const;
  // Per run once the texts have run out: zombie children of that caller.
  std::vector<int> caller_zombies() const;

 private:
  std::vector<int> numbers(const std::string& device_file) const;
  const Sandbox& dev_;
};

// The df lines of the private log partition and of /data, in the columns
// the probes read: whole megabytes (free below 10000).
std::string logger_df(int total_mb, int free_mb);
std::string data_df(int free_mb);

}  // namespace testing_support
