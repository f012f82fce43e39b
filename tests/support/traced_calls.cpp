// traced_calls.cpp - the file calls of a privlog run and of every process
// it starts, in one time order, from strace.
#include "support/traced_calls.h"

#include <stdlib.h>

#include <algorithm>

#include "support/hostile_world.h"

namespace testing_support {

std::string TracedRun::text() const {
  std::string all;
  for (const auto& l : calls) all += l + "\n";
  return all;
}

const char kFileCalls[] =
    "openat,fsync,fdatasync,syncfs,sync,rename,renameat,renameat2,link,linkat,unlink,unlinkat";

TracedRun traced_run(const Sandbox& dev, const std::vector<std::string>& args,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& calls) {
  const std::string trace = dev.path("/dev/trace");
  // The leak checker of a sanitized build cannot run under ptrace.
  const char* asan = getenv("ASAN_OPTIONS");
  std::vector<std::string> argv{
      "/usr/bin/env", "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0",
      "/usr/bin/strace", "-ff", "-ttt", "-qq", "-o", trace, "-e", "trace=" + calls, PRIVLOG_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  Sandbox::Result r = dev.run_program(argv, env);
  TracedRun run;
  run.status = r.status;
  run.err = r.err;
  // One trace file per process (-ff), so no call is split by another's.
  for (const auto& entry : hostile::tree(dev, "/dev")) {
    if (entry.first.rfind("trace.", 0) != 0) continue;
    const std::string& text = entry.second.content;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
      run.calls.push_back(text.substr(at, nl - at));
  }
  // Every line begins with its time in the same width: text order is time order.
  std::sort(run.calls.begin(), run.calls.end());
  return run;
}

size_t find_call(const std::vector<std::string>& calls, size_t from, const std::vector<std::string>& parts) {
  for (size_t i = from; i < calls.size(); ++i) {
    if (std::all_of(parts.begin(), parts.end(),
                    [&](const std::string& p) { return calls[i].find(p) != std::string::npos; }))
      return i;
  }
  return std::string::npos;
}

size_t count_calls(const std::vector<std::string>& calls, const std::string& part) {
  return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const std::string& l) {
    return l.find(part) != std::string::npos;
  }));
}

}  // namespace testing_support
