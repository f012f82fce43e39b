// traced_calls.h - the file calls of a privlog run and of every process it
// starts, in one time order, from strace.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/sandbox.h"

namespace testing_support {

struct TracedRun {
  int status = -1;  // privlog's exit status
  std::string err;
  // "SECONDS.MICROS call(...) = result", every process's calls by time.
  std::vector<std::string> calls;
  std::string text() const;
};

// The calls that open, flush, rename and remove files.
extern const char kFileCalls[];

// Runs privlog with |args| under strace -ff, tracing |calls| (strace's
// trace= list).
TracedRun traced_run(const Sandbox& dev, const std::vector<std::string>& args = {},
                     const std::vector<std::pair<std::string, std::string>>& env = {},
                     const std::string& calls = kFileCalls);

// The first call from |from| on whose line holds all of |parts|; npos
// when none does.
size_t find_call(const std::vector<std::string>& calls, size_t from, const std::vector<std::string>& parts);
// The calls whose line holds |part|.
size_t count_calls(const std::vector<std::string>& calls, const std::string& part);

}  // namespace testing_support
