// main.cpp - privlog-crash: breaks the export and the boot's reclamation at
// every system call of their process trees (or a sample of them) and
// checks that no capture file is lost and every fault is logged.
//
//   privlog-crash [--sample] [--job export|reclaim]... [--where folder|box]...
//                 [--fault kill|eio|enospc|cut]... [-j N] [--keep] [--every-box-point]
//                 [--point N] [--point-limit SECONDS]
//
// Without --job, --where or --fault: all of them; in a box every 8th kill
// point unless --every-box-point.  --keep leaves the work
// folder (and each broken point's device) for a look.
#include <errno.h>
#include <sched.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "crash/disk.h"
#include "crash/point.h"

namespace {

using crash::Fault;
using crash::JobKind;

// A sample tries about this many points of each kind and job, spread
// evenly over the job's calls: CI's run stays within three minutes.
constexpr uint64_t kSampleOf[] = {0, 48, 24, 16, 20};  // by Fault
constexpr int kWorkerSetupFailed = 2;
constexpr size_t kFreshShown = 3;
// The whole set tries every call on the folder device and, of the kill
// points, every this many in a box: a box's point costs twice a folder's,
// and its kills bring the device's tools to the same calls, not calls of
// their own.  Its failed calls are each tried: there the device's tools
// meet a real file system (toybox df's statfs of /data, for one).
constexpr uint64_t kBoxStride = 8;
// A point's whole life: its device, the job and the rerun (each bounded
// by the tracer), the checks.  Past it the worker and all it started are
// killed, so that nothing a point does can hold the suite.
constexpr double kPointLimitSeconds = 600;  // --point-limit

struct Options {
  bool sample = false;
  bool keep = false;
  bool every_box_point = false;
  uint64_t only = 0;  // one point's number, to see it again
  double point_limit = kPointLimitSeconds;
  int jobs = 0;
  std::vector<JobKind> kinds;
  std::vector<bool> wheres;
  std::vector<Fault> faults;
};

struct Tally {
  uint64_t tried = 0, fired = 0, broken = 0, unlogged = 0;
};

double now() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--sample") {
      o->sample = true;
    } else if (a == "--keep") {
      o->keep = true;
    } else if (a == "--every-box-point") {
      o->every_box_point = true;
    } else if (a == "--point" && !v.empty()) {
      o->only = strtoull(v.c_str(), nullptr, 10);
      ++i;
    } else if (a == "--point-limit" && atof(v.c_str()) > 0) {
      o->point_limit = atof(v.c_str());
      ++i;
    } else if (a == "-j" && !v.empty()) {
      o->jobs = atoi(v.c_str());
      ++i;
    } else if (a == "--job" && (v == "export" || v == "reclaim")) {
      o->kinds.push_back(v == "export" ? JobKind::kExport : JobKind::kReclaim);
      ++i;
    } else if (a == "--where" && (v == "folder" || v == "box")) {
      o->wheres.push_back(v == "box");
      ++i;
    } else if (a == "--fault" && (v == "kill" || v == "eio" || v == "enospc" || v == "cut")) {
      o->faults.push_back(v == "kill" ? Fault::kKill
                          : v == "eio" ? Fault::kEio
                          : v == "enospc" ? Fault::kEnospc
                                          : Fault::kPowerCut);
      ++i;
    } else {
      fprintf(stderr, "privlog-crash: unknown argument %s\n", a.c_str());
      return false;
    }
  }
  if (o->kinds.empty()) o->kinds = {JobKind::kExport, JobKind::kReclaim};
  if (o->wheres.empty()) o->wheres = {false, true};
  if (o->faults.empty()) o->faults = {Fault::kKill, Fault::kEio, Fault::kEnospc, Fault::kPowerCut};
  if (o->jobs <= 0) o->jobs = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN) / 2 + 1);
  return true;
}

// A worker in mount and pid namespaces of its own: pid 1 of its namespace,
// so the job's lsof lists only the job, and everything the point started
// or mounted ends with it.
pid_t spawn_worker(const crash::PointPlan& plan, const std::string& result, int slot) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // The tracer and its tracees hand the CPU to each other at every call:
  // on one CPU that costs a switch, across CPUs a wake-up of another.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(slot % static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)), &cpus);
  sched_setaffinity(0, sizeof(cpus), &cpus);
  if (unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) _exit(kWorkerSetupFailed);
  pid_t inner = fork();
  if (inner == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
      _exit(kWorkerSetupFailed);
    crash::PointResult r = crash::run_point(plan);
    _exit(crash::write_result(result, r) ? 0 : kWorkerSetupFailed);
  }
  int status = 0;
  while (waitpid(inner, &status, 0) < 0 && errno == EINTR) {
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : kWorkerSetupFailed);
}

struct Pending {
  crash::PointPlan plan;
  std::string label;
  bool retried = false;
  bool overdue = false;  // its worker was killed at the point's limit
};

void on_tick(int) {}

std::string where_name(bool box) { return box ? "box" : "folder"; }

class Suite {
 public:
  explicit Suite(const Options& o) : o_(o) {}

  int run() {
    // Images on a memory file system: a flush of a point's loop devices costs
    // nothing, and the disk of the machine is not worn by thousands of them.
    char tmpl[] = "/dev/shm/privlog-crash-XXXXXX";
    if (!mkdtemp(tmpl)) return fail("mkdtemp");
    work_ = tmpl;
    // The apps' users reach the device through it.
    chmod(work_.c_str(), 0755);
    double start = now();
    bool ok = true;
    for (JobKind kind : o_.kinds) {
      for (bool box : o_.wheres) ok = prepare(kind, box) && ok;
    }
    run_all();
    double seconds = now() - start;
    ok = report(seconds) && ok;
    if (!o_.keep) crash::run_quiet({"/bin/rm", "-rf", work_});
    else printf("kept: %s\n", work_.c_str());
    return ok ? 0 : 1;
  }

 private:
  int fail(const char* what) {
    fprintf(stderr, "privlog-crash: %s: %s\n", what, strerror(errno));
    return 1;
  }

  std::string key(JobKind kind, bool box) { return std::string(crash::job_name(kind)) + "/" + where_name(box); }

  // The fault-free run gives the calls to break and the messages every
  // faulted run is compared with.
  bool prepare(JobKind kind, bool box) {
    std::string base = work_ + "/" + crash::job_name(kind) + "-" + where_name(box);
    mkdir(base.c_str(), 0755);
    std::string tdir = base + "/template";
    mkdir(tdir.c_str(), 0755);
    std::string error;
    if (!crash::make_template(kind, box, tdir, &error)) {
      printf("%s: no device: %s\n", key(kind, box).c_str(), error.c_str());
      return false;
    }
    crash::PointPlan plan;
    plan.kind = kind;
    plan.box = box;
    plan.template_dir = tdir;
    plan.dir = base + "/baseline";
    mkdir(plan.dir.c_str(), 0755);
    crash::PointResult r;
    if (!run_one(plan, &r) || !r.problems.empty()) {
      printf("%s: the run without a fault fails:\n", key(kind, box).c_str());
      for (const std::string& p : r.problems) printf("  %s\n", p.c_str());
      return false;
    }
    printf("%s: %s s; %llu calls (%llu can fail with EIO, %llu with ENOSPC, %llu before a power cut)\n",
           key(kind, box).c_str(), r.times.c_str(), static_cast<unsigned long long>(r.trace.calls[0]),
           static_cast<unsigned long long>(r.trace.calls[1]),
           static_cast<unsigned long long>(r.trace.calls[2]),
           static_cast<unsigned long long>(r.trace.calls[3]));
    crash::run_quiet({"/bin/rm", "-rf", plan.dir});
    plan.baseline = r.messages;
    plan.baseline_state = r.state;
    for (Fault f : o_.faults) {
      // The box's /data is a tmpfs: no disk to cut the power of.
      if (box && f == Fault::kPowerCut) continue;
      uint64_t total = r.trace.calls[static_cast<int>(crash::count_of(f))];
      uint64_t step = box && f == Fault::kKill && !o_.every_box_point ? kBoxStride : 1;
      uint64_t cap = kSampleOf[static_cast<int>(f)];
      if (o_.sample && total > cap) step = (total + cap - 1) / cap;
      for (uint64_t n = o_.only ? o_.only : 1; n <= (o_.only ? std::min(o_.only, total) : total); n += step) {
        Pending p;
        p.plan = plan;
        p.plan.point.fault = f;
        p.plan.point.n = n;
        p.label = key(kind, box) + " " + crash::fault_name(f) + " #" + std::to_string(n);
        p.plan.dir = base + "/" + crash::fault_name(f)[0] + std::to_string(n);
        pending_.push_back(p);
      }
    }
    return true;
  }

  bool run_one(const crash::PointPlan& plan, crash::PointResult* r) {
    std::string result = plan.dir + "/result";
    pid_t pid = spawn_worker(plan, result, 0);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return crash::read_result(result, r);
  }

  void run_all() {
    std::map<pid_t, size_t> running;
    std::map<pid_t, int> slots;
    std::map<pid_t, double> started;
    struct sigaction sa = {};
    sa.sa_handler = on_tick;
    sigaction(SIGALRM, &sa, nullptr);
    std::vector<bool> busy(static_cast<size_t>(o_.jobs), false);
    size_t next = 0;
    while (next < pending_.size() || !running.empty()) {
      while (next < pending_.size() && static_cast<int>(running.size()) < o_.jobs) {
        Pending& p = pending_[next];
        mkdir(p.plan.dir.c_str(), 0755);
        int slot = 0;
        while (busy[static_cast<size_t>(slot)]) ++slot;
        busy[static_cast<size_t>(slot)] = true;
        pid_t pid = spawn_worker(p.plan, p.plan.dir + "/result", slot);
        running[pid] = next;
        slots[pid] = slot;
        started[pid] = now();
        ++next;
      }
      int status = 0;
      alarm(1);
      pid_t pid = wait(&status);
      alarm(0);
      for (const auto& kv : started) {
        Pending& p = pending_[running[kv.first]];
        if (p.overdue || now() - kv.second < o_.point_limit) continue;
        p.overdue = true;
        kill(kv.first, SIGKILL);  // its inner worker dies with it, and their namespace
      }
      if (pid < 0) continue;
      auto it = running.find(pid);
      if (it == running.end()) continue;
      started.erase(pid);
      if (!pending_[it->second].overdue && !set_up(pending_[it->second]) && !pending_[it->second].retried) {
        // A device that could not be made (no free loop device while
        // others take them, a box slow to boot) says nothing of privlog:
        // the point runs once more.
        Pending again = pending_[it->second];
        again.retried = true;
        crash::run_quiet({"/bin/rm", "-rf", again.plan.dir});
        pending_.push_back(again);
      } else {
        finish(pending_[it->second]);
      }
      running.erase(it);
      busy[static_cast<size_t>(slots[pid])] = false;
      slots.erase(pid);
    }
  }

  static bool set_up(const Pending& p) {
    crash::PointResult r;
    if (!crash::read_result(p.plan.dir + "/result", &r)) return false;
    return r.problems.empty() || r.problems[0] != crash::kNotSetUp;
  }

  void finish(const Pending& p) {
    crash::PointResult r;
    bool read = crash::read_result(p.plan.dir + "/result", &r);
    std::string k = p.label.substr(0, p.label.find(" #"));
    Tally& t = tallies_[k];
    ++t.tried;
    if (p.overdue) {
      char why[64];
      snprintf(why, sizeof(why), "the point did not end in %g s", o_.point_limit);
      r.problems.push_back(why);
    } else if (!read) {
      r.problems.push_back("the point's worker left no result");
    }
    t.fired += r.trace.fired;
    bool broken = !r.problems.empty();
    bool unlogged = r.needs_log && !r.logged;
    t.broken += broken;
    t.unlogged += unlogged;
    if (broken || unlogged) {
      printf("%s %s: %s (ended %d)\n", broken ? "BROKEN" : "UNLOGGED", p.label.c_str(),
             r.trace.hit.program.c_str(), r.trace.hit.task_end);
      for (const std::string& pr : r.problems) printf("    %s\n", pr.c_str());
      // What it logged instead, for the reader to judge.
      for (size_t i = 0; unlogged && i < r.fresh.size() && i < kFreshShown; ++i)
        printf("    logged: %.200s\n", r.fresh[i].c_str());
      fflush(stdout);
    }
    if (!o_.keep || (!broken && !unlogged)) crash::run_quiet({"/bin/rm", "-rf", p.plan.dir});
  }

  bool report(double seconds) {
    Tally all;
    printf("\n%-24s %8s %8s %8s %8s\n", "points", "tried", "fired", "broken", "unlogged");
    for (const auto& kv : tallies_) {
      const Tally& t = kv.second;
      printf("%-24s %8llu %8llu %8llu %8llu\n", kv.first.c_str(), static_cast<unsigned long long>(t.tried),
             static_cast<unsigned long long>(t.fired), static_cast<unsigned long long>(t.broken),
             static_cast<unsigned long long>(t.unlogged));
      all.tried += t.tried;
      all.fired += t.fired;
      all.broken += t.broken;
      all.unlogged += t.unlogged;
    }
    printf("%-24s %8llu %8llu %8llu %8llu\n", "all", static_cast<unsigned long long>(all.tried),
           static_cast<unsigned long long>(all.fired), static_cast<unsigned long long>(all.broken),
           static_cast<unsigned long long>(all.unlogged));
    printf("%s in %.0f s on %d workers\n", o_.sample ? "sample" : "whole set", seconds, o_.jobs);
    return all.broken == 0 && all.unlogged == 0;
  }

  const Options& o_;
  std::string work_;
  std::vector<Pending> pending_;
  std::map<std::string, Tally> tallies_;
};

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) return 2;
  if (geteuid() != 0) {
    fprintf(stderr, "privlog-crash: needs root (loop devices, namespaces, ptrace of the apps' users)\n");
    return 2;
  }
  setvbuf(stdout, nullptr, _IOLBF, 0);
  return Suite(o).run();
}
