// tracer.h - runs a job under ptrace across its whole process tree
// (forks, clones, vforks and execs followed), counts its system calls in
// one sequence, and at call N puts in one fault: the task killed, the call
// failed with an errno, or the power cut (every task frozen, the disks'
// images copied as the block devices hold them, every task killed).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace crash {

enum class Fault { kNone, kKill, kEio, kEnospc, kPowerCut };

// Which calls a point counts: every call, those an errno can fail, or
// those a power cut may come before.
enum class Count { kAll, kEio, kEnospc, kCut };
Count count_of(Fault f);
const char* fault_name(Fault f);

struct Job {
  std::vector<std::string> argv, env;
  // Counting starts in the first task that execs a program of this name
  // (its base name) and goes on in its descendants; what starts it is not
  // counted.
  std::string count_from;
  // The device's root on the host ("" in a box): which files are in scope.
  std::string device_root;
  int output_fd = -1;  // the job's standard output and error (-1: /dev/null)
  double timeout_seconds = 60;
  // The job is done once privlog itself first sleeps (the size monitor's
  // first pause, after the start's reclamation): every task is ended there.
  bool ends_at_first_sleep = false;
  // Done before exec in the job's first process, traced but not counted
  // (namespaces to enter; it may fork and go on in the child).
  int (*before_exec)(void*) = nullptr;
  void* before_exec_arg = nullptr;
};

// A power cut's disks: each block device read, as it stands, into a file.
struct Disk {
  std::string device, copy;
};

struct Point {
  Fault fault = Fault::kNone;
  uint64_t n = 0;  // 1-based among the calls count_of(fault) counts
  std::vector<Disk> disks;
};

// The call a fault hit.
struct Hit {
  pid_t tid = 0;
  std::string program;  // base name of the task's executable
  bool privlog_child = false;  // a fork of privlog that did not exec
  long nr = -1;
  std::string call;    // its name
  std::string target;  // its file, pipe or socket, when it has one
  // How the task ended: exit status, or 128 + signal.
  int task_end = -1;
};

struct Trace {
  bool started = false;
  uint64_t calls[4] = {};  // counted, by Count
  bool fired = false;
  Hit hit;
  bool snapshot_ok = false;  // power cut: every disk copied
  int status = -1;           // the first process's wait status
  bool timed_out = false;
  std::string left;  // the tasks that still ran at the deadline
  bool ended_at_sleep = false;
  std::string error;
};

Trace run_traced(const Job& job, const Point& point);

std::string describe(const Hit& h);

}  // namespace crash
