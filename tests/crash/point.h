// point.h - one crash point: a fresh device, the job traced with its
// fault, the checks, the rerun and its checks.  Runs in a worker of its
// own mount and pid namespaces, so lsof sees only the job's processes and
// every mount goes with the worker.
#pragma once

#include <string>
#include <vector>

#include "crash/jobs.h"
#include "crash/tracer.h"

namespace crash {

// The problem of a point whose device could not be made.
constexpr char kNotSetUp[] = "device not set up";

struct PointPlan {
  JobKind kind = JobKind::kExport;
  bool box = false;
  Point point;
  std::string template_dir;  // made by make_template
  std::string dir;           // this point's own, empty
  std::vector<std::string> baseline;  // the fault-free run's messages
  std::string baseline_state;         // and what it left
};

struct PointResult {
  Trace trace;
  std::vector<std::string> problems;  // the point is broken when any
  bool needs_log = false, logged = false;
  std::vector<std::string> messages;  // the faulted run's
  std::string times;                  // seconds by phase
  std::string state;                  // state_signature after the job
  std::vector<std::string> fresh;     // its messages the fault-free run has not
};

// The images and device folder every point of a job starts from.
bool make_template(JobKind kind, bool box, const std::string& dir, std::string* error);

PointResult run_point(const PointPlan& plan);

// Result files between a worker and the suite.
bool write_result(const std::string& path, const PointResult& r);
bool read_result(const std::string& path, PointResult* r);

}  // namespace crash
