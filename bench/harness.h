// harness.h - whole-process runs for the benchmarks: spawn, time, reap.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace bench {

struct Spawn {
  std::vector<std::string> argv;
  std::vector<std::string> env;    // the whole environment, "K=V"
  std::string out = "/dev/null";   // standard output and error go here
};

struct Sample {
  double wall_ms = 0;   // from spawn to reaped
  double cpu_ms = 0;    // user + system, its reaped descendants included
  long maxrss_kb = 0;   // peak resident set of the process or a descendant
  int status = -1;      // wait status
};

// One run to its end; status stays -1 when it could not be started.
Sample run(const Spawn& s);
// Starts |s| and returns its pid (-1 on failure); the caller reaps it.
pid_t start(const Spawn& s);

// One contender of a comparison: what runs, and what puts the device back
// in shape before each run (outside the timing).
struct Case {
  Spawn spawn;
  std::function<void()> prepare;
  // When set, a run that does not end by itself (a boot's monitor): it is
  // timed until this host file, which it appends to, holds |until_text|,
  // and then killed.
  std::string until_file, until_text;
  // Run after |spawn|, one after the other, within the same timing (a
  // floor of two tools); each must exit 0 for the next to run.
  std::vector<Spawn> then;
};
// One run of |c| (prepared by the caller).  |wrapped|: its spawn runs the
// program measured as its only child (strace), which is the one killed.
Sample run_case(const Case& c, bool wrapped = false);
// Runs the cases in turn, round after round, so both sides of a ratio see
// the same moments of a noisy machine; the first |warmup| rounds are
// dropped.  Returns the samples of each case.
std::vector<std::vector<Sample>> interleave(const std::vector<Case>& cases, int rounds, int warmup);

double median(std::vector<double> v);
std::vector<double> wall_ms(const std::vector<Sample>& s);
std::vector<double> cpu_ms(const std::vector<Sample>& s);
long max_rss_kb(const std::vector<Sample>& s);
// True when every sample exited with status |code|.
bool all_exited(const std::vector<Sample>& s, int code);

// Processes of one run of |c| (itself and every process it or they
// start), counted under strace, and how many of them were lsof and how
// many a shell, and their system calls; -1 when strace is missing or
// failed.  |prepare| runs
// first, as for a timed run.
struct ProcessCount {
  int processes = -1, lsof = -1, shells = -1;
  long syscalls = -1;  // of every process of the run, counted in a run of its own
};
ProcessCount count_run(const Case& c, const std::string& scratch);
// "processes / system calls" of one run, for a table's column.
std::string counts(const ProcessCount& c);

double now_ms();
// Our environment with these variables set or replaced.
std::vector<std::string> env_with(const std::vector<std::pair<std::string, std::string>>& vars);
// Where this executable lives (build/bin): privlog and the simulator too.
std::string bin_dir();

}  // namespace bench
