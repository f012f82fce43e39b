// copy_bench.cpp - copyFile of a capture file against cp of the same file
// to the same folder, in-process under Google Benchmark.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>

#include "device.h"
#include "files/copy.h"
#include "harness.h"
#include "rows.h"

namespace bench {

namespace {

constexpr char kSource[] = "/logger/kernlog_20240101-000000.000";
// No capture tag in the copies' names: the byte copy alone is timed, not
// the hand-over to the app that an export adds.
constexpr char kOurCopy[] = "/data/data/com.kestronvel.logcopyservice/copy-by-copyFile";
constexpr char kCpCopy[] = "/data/data/com.kestronvel.logcopyservice/copy-by-cp";
constexpr double kTargetRatio = 1.10;

// Keeps the median real time of every benchmark, by name; prints nothing.
class Medians : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context&) override { return true; }
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) errors_ = true;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        ms_[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  double ms(const std::string& name) const {
    auto it = ms_.find(name);
    return it == ms_.end() ? 0 : it->second;
  }
  bool errors() const { return errors_; }

 private:
  std::map<std::string, double> ms_;
  bool errors_ = false;
};

// A capture file's worth of log text.
std::string capture_text(size_t bytes) {
  std::string line = "01-01 00:00:00.000  1234  1234 I ActivityManager: Start proc 4321:com.example/u0a77\n";
  std::string out;
  out.reserve(bytes);
  while (out.size() < bytes) out += line;
  out.resize(bytes);
  return out;
}

bool same_bytes(const std::string& a, const std::string& b) {
  Spawn cmp;
  cmp.argv = {"/usr/bin/cmp", "-s", a, b};
  cmp.env = env_with({});
  Sample s = run(cmp);
  return WIFEXITED(s.status) && WEXITSTATUS(s.status) == 0;
}

}  // namespace

std::vector<Row> copy_rows(const Options& o) {
  const size_t mb = o.quick ? 8 : 64;
  const std::string what = fmt("copyFile of a %zu MB capture file (byte copy)", mb);
  Device dev;
  if (!dev.ok() || !dev.write_file(kSource, capture_text(mb << 20)))
    return {{what, "not run: no device", "", "", ""}};
  // copyFile resolves device paths under this root, as privlog does.
  setenv("PRIVLOG_ROOT", dev.root().c_str(), 1);
  const std::string src = dev.host(kSource), ours = dev.host(kOurCopy), theirs = dev.host(kCpCopy);

  auto setup = [](benchmark::internal::Benchmark* b) {
    b->Iterations(1)->ReportAggregatesOnly(true)->UseRealTime()->Unit(benchmark::kMillisecond);
  };
  setup(benchmark::RegisterBenchmark("copyFile", [&](benchmark::State& st) {
    for (auto _ : st) {
      st.PauseTiming();
      unlink(ours.c_str());
      st.ResumeTiming();
      if (!copyFile(kSource, kOurCopy)) st.SkipWithError("copyFile failed");
    }
  }));
  setup(benchmark::RegisterBenchmark("cp", [&](benchmark::State& st) {
    Spawn cp;
    cp.argv = {"/bin/cp", src, theirs};
    cp.env = env_with({});
    for (auto _ : st) {
      st.PauseTiming();
      unlink(theirs.c_str());
      st.ResumeTiming();
      if (run(cp).status != 0) st.SkipWithError("cp failed");
    }
  }));
  // One copy per repetition; the repetitions of the two are shuffled
  // together so both meet the same moments of a shared machine.
  char arg0[] = "privlog-bench";
  char shuffle[] = "--benchmark_enable_random_interleaving=true";
  char reps[40];
  snprintf(reps, sizeof(reps), "--benchmark_repetitions=%d", o.quick ? 3 : 21);
  char* argv[] = {arg0, shuffle, reps, nullptr};
  int argc = 3;
  benchmark::Initialize(&argc, argv);
  Medians medians;
  benchmark::RunSpecifiedBenchmarks(&medians);
  benchmark::ClearRegisteredBenchmarks();
  unsetenv("PRIVLOG_ROOT");

  double ours_ms = medians.ms("copyFile"), cp_ms = medians.ms("cp");
  if (medians.errors() || !(ours_ms > 0) || !(cp_ms > 0)) return {{what, "failed", "", "", ""}};
  if (!same_bytes(src, ours)) return {{what, "FAILED: the copy differs from its source", "", "", ""}};
  double mbps = static_cast<double>(mb) / (ours_ms / 1e3);
  return {{what, fmt("%.1f ms (%.0f MB/s)", ours_ms, mbps), fmt("cp: %.1f ms", cp_ms),
           ratio(ours_ms, cp_ms), fmt("≤ %.2fx: %s", kTargetRatio, verdict(ours_ms <= kTargetRatio * cp_ms))}};
}

}  // namespace bench
