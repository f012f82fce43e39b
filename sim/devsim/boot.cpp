// boot.cpp - privlog-devsim boot: the device's init in the foreground.
//
// It follows dev/properties.log from where it was at boot, runs the
// capture services on ctl.start/ctl.stop, runs "privlog private" as the
// boot-time service and shows the device's state.  On its way out it stops
// everything it started.
#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/boot_decision_line.h"
#include "common/box.h"
#include "common/device_root.h"
#include "common/file.h"
#include "common/init_sync.h"
#include "common/settings.h"
#include "common/proc_fds.h"
#include "common/settings.h"
#include "common/timeline.h"
#include "devsim/child.h"
#include "devsim/cli.h"
#include "devsim/commands.h"
#include "devsim/device_files.h"
#include "devsim/box.h"
#include "devsim/device_status.h"
#include "devsim/exec_as.h"
#include "devsim/exec_gate.h"
#include "devsim/init.h"
#include "devsim/tail.h"
#include "devsim/timeline_recorder.h"

extern char** environ;

namespace devsim {

namespace {

constexpr double kStopGraceDeviceSeconds = 2.0;
// A capture service opens its file within milliseconds; this bounds the
// wait for one that cannot.
constexpr double kOpenWaitSeconds = 2.0;
constexpr long kOpenPollMicros = 100;
constexpr long kTickMs = 10;
constexpr double kDisplaySeconds = 0.2;
constexpr char kBootService[] = "privlog_boot";  // as privlog.rc names it
constexpr double kDeviceHour = 3600;
// The box's pids can start this high and still leave room under a
// namespace's pid_max (4194304 at most).
constexpr long kPidBaseMost = 4000000;

double now_seconds() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Service {
  std::string name;
  std::vector<std::string> argv;
  std::unique_ptr<Child> child;
  bool captures = false;  // holds a capture file once started
  bool stopping = false;  // signalled, not yet reaped
  bool running() const { return child && child->running(); }
};

class Init {
 public:
  explicit Init(const InitSetup& setup) : root_(setup.root), scale_(setup.scale) {
    if (!setup.gated_program.empty()) {
      gate_ = ExecGate(setup.gated_program);
      if (!gate_.ok()) append_event(root_, "init cannot gate " + setup.gated_program + "; its tools do not wait for init");
    }
    if (setup.box) {
      // A device's init environment; device paths are the real ones, so
      // there is no root to map them under.
      env_ = setup.env;
      // The example services, each holding a capture file once started
      // but logger_private, which privlog never starts.
      for (const CaptureService& c : setup.captures)
        services_.push_back({c.name, c.argv, nullptr, c.name != "logger_private"});
    } else {
      for (char** e = environ; e && *e; ++e) {
        if (strncmp(*e, "PRIVLOG_ROOT=", 13) != 0 && strncmp(*e, "PRIVLOG_TIME_SCALE=", 19) != 0)
          env_.emplace_back(*e);
      }
      env_.push_back("PRIVLOG_ROOT=" + root_);
      char s[64];
      snprintf(s, sizeof(s), "PRIVLOG_TIME_SCALE=%g", scale_);
      env_.emplace_back(s);
      const std::string& self = setup.devsim;
      auto capture = [&](const char* kind) { return std::vector<std::string>{self, "service", kind, root_}; };
      services_.push_back({"logger_kernel", capture("kernel"), nullptr, true});
      services_.push_back({"logger_android", capture("main"), nullptr, true});
      services_.push_back({"logger_private", capture("private"), nullptr});
    }
    services_.push_back({kBootService,
                         setup.box ? setup.boot_argv
                                   : std::vector<std::string>{sim::to_host(root_, "/system/bin/privlog"), "private"},
                         nullptr});
    grace_ = std::min(5.0, std::max(0.5, kStopGraceDeviceSeconds * scale_));
  }

  void start(const std::string& name) {
    Service* s = find(name);
    if (!s) {
      append_event(root_, "init unknown service " + name);
      return;
    }
    finish_stops();  // a start after a stop finds the service gone
    if (s->running()) return;
    s->child = std::make_unique<Child>();
    if (!s->child->start(s->argv, env_)) {
      append_event(root_, "init cannot start " + name);
      s->child.reset();
      return;
    }
    append_event(root_, "init start " + name + " " + std::to_string(s->child->pid()));
    set_state(*s, "running");
    changed_ = true;
    if (s->captures) wait_open(s->child->pid());
  }

  void stop(const std::string& name) {
    request_stop(name);
    finish_stops();
  }

  // Signals the service at once; finish_stops() waits for it.  Stops
  // requested together so run side by side.
  void request_stop(const std::string& name) {
    Service* s = find(name);
    if (!s || !s->running() || s->stopping) return;
    s->child->terminate();
    s->stopping = true;
    set_state(*s, "stopping");
  }

  void finish_stops() {
    for (Service& s : services_) {
      if (!s.stopping) continue;
      s.stopping = false;
      s.child->stop(grace_);
      append_event(root_, "init stop " + s.name + " " + describe_status(s.child->status()));
      s.child.reset();
      set_state(s, "stopped");
      changed_ = true;
    }
  }

  void reap() {
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
      for (Service& s : services_) {
        if (s.child && s.child->pid() == pid) {
          s.child->exited(status);
          append_event(root_, "init exit " + s.name + " " + describe_status(status));
          s.child->stop(0);  // its group goes with it
          s.child.reset();
          s.stopping = false;
          set_state(s, "stopped");
          changed_ = true;
        }
      }
    }
  }

  void stop_all() {
    for (auto it = services_.rbegin(); it != services_.rend(); ++it) stop(it->name);
  }

  std::vector<std::pair<std::string, pid_t>> running() const {
    std::vector<std::pair<std::string, pid_t>> out;
    for (const Service& s : services_) {
      if (s.running()) out.emplace_back(s.name, s.child->pid());
    }
    return out;
  }

  bool is_running(const std::string& name) {
    Service* s = find(name);
    return s && s->running();
  }

  // Holds privlog_boot (and the tools it runs) still while init acts, or
  // lets it go on.  A device's init acts on a control request within
  // milliseconds, which is no device time at all; at a fast time scale
  // those milliseconds are seconds of privlog's time.  The folder device's
  // tools wait for init instead, but a box runs the device's own tools.
  void hold_boot(bool hold) {
    Service* s = find(kBootService);
    if (hold == held_ || !s || !s->running()) return;
    kill(-s->child->pid(), hold ? SIGSTOP : SIGCONT);
    held_ = hold;
  }

  // The device's tools that waited for init go on: it has acted on every
  // control request written before they started.
  void allow_execs() { gate_.allow_pending(); }
  int gate_fd() const { return gate_.ok() ? gate_.fd() : -1; }

  bool take_changed() {
    bool c = changed_;
    changed_ = false;
    return c;
  }

 private:
  // init.svc.NAME, as a device's init keeps it: "running" once started,
  // "stopping" once signalled, "stopped" once reaped.  Written as a
  // property file, not into dev/properties.log: that is privlog's writes.
  void set_state(const Service& s, const char* state) const {
    replace_file(sim::to_host(root_, std::string(kPropertiesDir) + "/init.svc." + s.name), state);
  }

  // Until the started service holds its capture file, so that a lookup
  // after the start finds the file being written.
  void wait_open(pid_t pid) {
    const std::string logger = sim::canonical_root(root_) + kLoggerDir;
    const double deadline = now_seconds() + kOpenWaitSeconds;
    while (sim::open_files_of(pid, logger).empty() && !ended(pid) && now_seconds() < deadline) {
      // The service's own programs (the wrapper's date) must not wait
      // for this very start; privlog is held meanwhile.
      gate_.allow_pending();
      struct timespec ts{0, kOpenPollMicros * 1000};
      nanosleep(&ts, nullptr);
    }
  }

  // A child that has exited but is not reaped yet.
  static bool ended(pid_t pid) {
    std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
    size_t close = stat.rfind(')');
    return close == std::string::npos || stat.compare(close + 1, 3, " Z ") == 0;
  }

  Service* find(const std::string& name) {
    for (Service& s : services_) {
      if (s.name == name) return &s;
    }
    return nullptr;
  }

  std::string root_;
  double scale_;
  double grace_;
  std::vector<std::string> env_;
  std::vector<Service> services_;
  bool changed_ = false;
  bool held_ = false;  // privlog_boot stopped while init acts
  ExecGate gate_;
};

// Wakes init as soon as a line is appended to dev/properties.log (a device's
// init hears of a control property at once; a fixed tick would make it
// late for the rotation's pause at a fast time scale), on a signal, and
// after a tick at the latest.
class Wakeup {
 public:
  // The file itself is watched too: in a box it is bound in from the
  // device folder, and a write to it is then no event of the folder it
  // shows in.
  Wakeup(const sigset_t& signals, const std::string& watched_dir, const std::string& watched_file, int gate_fd)
      : signals_(signals),
        gate_fd_(gate_fd),
        signal_fd_(signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)),
        changes_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    if (!changes_) return;
    inotify_add_watch(changes_.get(), watched_dir.c_str(), IN_MODIFY | IN_CREATE | IN_MOVED_TO);
    inotify_add_watch(changes_.get(), watched_file.c_str(), IN_MODIFY);
  }

  // Waits; the ending signal that came (SIGINT, SIGTERM, SIGHUP), or 0.
  int wait() {
    struct pollfd fds[3] = {{signal_fd_.get(), POLLIN, 0}, {changes_.get(), POLLIN, 0}, {gate_fd_, POLLIN, 0}};
    poll(fds, gate_fd_ >= 0 ? 3 : 2, static_cast<int>(kTickMs));
    char events[4096];
    while (changes_ && read(changes_.get(), events, sizeof(events)) > 0) {
    }
    int ending = 0;
    struct timespec none{0, 0};
    for (int sig; (sig = sigtimedwait(&signals_, nullptr, &none)) > 0;) {
      if (sig != SIGCHLD) ending = sig;
    }
    return ending;
  }

 private:
  sigset_t signals_;
  int gate_fd_;  // a tool waiting to start, or -1
  sim::Fd signal_fd_, changes_;
};

bool parse_positive(const std::string& s, double* out) {
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  if (s.empty() || *end != '\0' || !(v > 0)) return false;
  *out = v;
  return true;
}

// The live line on a terminal, else one plain line per change.
class Display {
 public:
  explicit Display(bool tty) : tty_(tty) {}
  // |final|: the state at shutdown, shown whatever came just before.
  void show(const DeviceStatus& s, bool final = false) {
    if (tty_) {
      // Cut to the terminal's width: a wrapped line cannot be redrawn.
      std::string line = status_line(s, true);
      struct winsize ws;
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
        line.resize(ws.ws_col - 1u);
      printf("\r%s\033[K", line.c_str());
      fflush(stdout);
      return;
    }
    // A line when the use crosses a quarter of the partition (at least
    // 1 MB) or anything else changes, so that growth alone prints a few
    // lines between two rotations, not a line a tick; the line shows the
    // use as measured.
    // At a fast time scale rotations come many times a second: a line at
    // most once a wall second, but at once when capture goes on or off.
    constexpr int64_t kMiB = 1024 * 1024;
    int64_t step = std::max<int64_t>(kMiB, s.capacity / 4 / kMiB * kMiB);
    DeviceStatus coarse = s;
    coarse.used = s.used / step * step;
    std::string key = status_line(coarse, false);
    if (key == last_) return;
    const bool on = capture_on(s);
    const double now = now_seconds();
    if (!last_.empty() && on == last_on_ && now < last_time_ + kLineSeconds && !final) return;
    last_ = key;
    last_on_ = on;
    last_time_ = now;
    printf("%s\n", status_line(s, false).c_str());
    fflush(stdout);
  }
  // A line of its own above the status line.
  void note(const std::string& text) {
    printf(tty_ ? "\r%s\033[K\n" : "%s\n", text.c_str());
    last_.clear();
    fflush(stdout);
  }
  void finish() {
    if (tty_) printf("\n");
  }

 private:
  static constexpr double kLineSeconds = 1.0;
  bool tty_;
  std::string last_;
  bool last_on_ = false;
  double last_time_ = 0;
};

}  // namespace

int boot_main(const std::vector<std::string>& args) {
  if (args.empty()) {
    fprintf(stderr, "boot: DIR missing (privlog-devsim boot --help)\n");
    return 2;
  }
  double scale = 1, seconds = 0, pid_base = 0;
  bool real = false;
  // Options come in pairs, a name and its value, but for --real.
  for (size_t i = 1; i < args.size(); i += 2) {
    if (args[i] == "--real") {
      real = true;
      --i;
      continue;
    }
    if (args[i] == "--pid-base") {
      char* end = nullptr;
      long long n = i + 1 < args.size() ? strtoll(args[i + 1].c_str(), &end, 10) : -1;
      if (i + 1 >= args.size() || args[i + 1].empty() || *end != '\0' || n < 0 || n > kPidBaseMost) {
        fprintf(stderr, "boot: bad option --pid-base (a whole number from 0 to %ld; with --real)\n", kPidBaseMost);
        return 2;
      }
      pid_base = static_cast<double>(n);
      continue;
    }
    double* target = args[i] == "--time-scale" ? &scale : args[i] == "--seconds" ? &seconds : nullptr;
    if (!target || i + 1 >= args.size() || !parse_positive(args[i + 1], target)) {
      fprintf(stderr, "boot: bad option %s (--time-scale X, --seconds S: positive numbers; --real)\n",
              args[i].c_str());
      return 2;
    }
  }
  if (pid_base > 0 && !real) {
    fprintf(stderr, "boot: --pid-base needs --real (only a box has pids of its own)\n");
    return 2;
  }
  const double hour = kDeviceHour * scale;
  if (scale > 1) {
    // Device time slower than real time would stretch every pause of
    // privlog and show nothing sooner.
    fprintf(stderr,
            "boot: --time-scale %g would make 1 device hour = %.0f s, slower than real time; "
            "X is at most 1 (real time), and smaller is faster\n",
            scale, hour);
    return 2;
  }
  std::string root = device_root("boot", args[0]);
  if (root.empty()) return 1;
  // What keeps this device from booting here is said before anything runs.
  const sim::Settings settings = sim::load_settings(root);
  if (real) {
    std::string why = box_refusal(root);
    if (!why.empty()) {
      fprintf(stderr, "boot: %s\n", why.c_str());
      return 1;
    }
  } else if (settings.tools == "toybox") {
    fprintf(stderr, "boot: %s has toybox's tools, which see the build machine's own paths: "
            "boot it with --real\n", args[0].c_str());
    return 1;
  }
  BootLock lock;
  if (!lock.take(root)) {
    if (lock.holder() > 0) {
      fprintf(stderr, "boot: %s is already booted by privlog-devsim boot (pid %d); a device runs one boot at a time\n",
              args[0].c_str(), static_cast<int>(lock.holder()));
    } else {
      fprintf(stderr, "boot: cannot take %s for this boot: %s\n", args[0].c_str(), strerror(errno));
    }
    return 1;
  }
  printf(hour >= 10 ? "booting %s: 1 device hour = %.0f s (--time-scale %g)%s\n"
                    : "booting %s: 1 device hour = %.2g s (--time-scale %g)%s\n",
         root.c_str(), hour, scale,
         seconds > 0 ? "" : "; Ctrl-C shuts it down");
  if (seconds > 0) printf("running %g s, %s of device time\n", seconds, sim::duration_text(seconds / scale).c_str());
  fflush(stdout);
  if (real) return boot_in_box(root, scale, seconds, static_cast<long>(pid_base));
  InitSetup setup;
  setup.root = root;
  setup.scale = scale;
  setup.seconds = seconds;
  setup.devsim = bin_dir() + "/privlog-devsim";
  return run_init(setup);
}

int run_init(const InitSetup& setup) {
  const std::string& root = setup.root;
  const double seconds = setup.seconds;
  // Signals are taken synchronously in the loop, so a Ctrl-C always ends
  // in the orderly shutdown below.
  sigset_t set;
  sigemptyset(&set);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
  sigprocmask(SIG_BLOCK, &set, nullptr);
  signal(SIGPIPE, SIG_IGN);

  Tail properties(sim::to_host(root, kPropertiesLog), true);
  Tail device_log(sim::to_host(root, kMainLog), true);
  Counters counters;
  sim::BootDecisionReader decision;
  Init init(setup);
  Display display(isatty(STDOUT_FILENO) != 0);
  append_event(root, "init boot");
  const double booted = now_seconds();
  TimelineRecorder timeline(root, setup.scale, booted);
  off_t handled = properties.offset();
  sim::record_init_handled(root, getpid(), handled);
  init.start(kBootService);
  write_services(root, init.running());

  // Control requests init has heard of but not yet acted on.
  struct Control {
    double due;
    bool start;
    std::string service;
  };
  std::deque<Control> controls;
  const double start_delay =
      static_cast<double>(sim::load_settings(root).init_start_delay_ms) / 1000.0;
  const double deadline = seconds > 0 ? booted + seconds : 0;
  double next_display = 0;
  Wakeup wakeup(set, sim::to_host(root, "/dev"), sim::to_host(root, kPropertiesLog), init.gate_fd());
  for (;;) {
    if (wakeup.wait() != 0) break;
    init.reap();
    double now = now_seconds();
    for (const std::string& line : properties.lines()) {
      counters.feed_property(line);
      if (line.rfind("ctl.start=", 0) == 0) controls.push_back({now + start_delay, true, line.substr(10)});
      if (line.rfind("ctl.stop=", 0) == 0) controls.push_back({now, false, line.substr(9)});
    }
    // In a box init's own work takes no device time (a late init is
    // played by init_start_delay_ms, which the hold would undo).
    const bool hold = setup.box && start_delay == 0 && !controls.empty();
    if (hold) init.hold_boot(true);
    // In their order: a stop waits behind a start that is late.
    while (!controls.empty() && controls.front().due <= now) {
      const Control& c = controls.front();
      if (c.start) {
        init.start(c.service);
      } else {
        init.request_stop(c.service);
      }
      controls.pop_front();
    }
    init.finish_stops();
    if (hold) init.hold_boot(false);
    if (controls.empty()) init.allow_execs();
    if (controls.empty() && properties.offset() != handled) {
      handled = properties.offset();
      sim::record_init_handled(root, getpid(), handled);
    }
    if (init.take_changed()) write_services(root, init.running());
    double t = now_seconds();
    std::vector<std::string> log_lines = device_log.lines();
    for (const std::string& line : log_lines) {
      counters.feed_log(line);
      if (decision.decision().empty()) {
        decision.feed(sim::logcat_message(line));
        if (!decision.decision().empty()) display.note("privlog decided: " + decision.decision());
      }
    }
    timeline.step(t, counters, log_lines, init.is_running(kBootService));
    if (t >= next_display) {
      DeviceStatus s = read_device(root, false);
      s.services = init.running();
      s.counters = counters;
      display.show(s);
      next_display = t + kDisplaySeconds;
    }
    if (deadline > 0 && t >= deadline) break;
  }
  init.stop_all();
  write_services(root, init.running());
  sim::clear_init_handled(root);
  append_event(root, "init shutdown");
  std::vector<std::string> log_lines = device_log.lines();
  for (const std::string& line : log_lines) counters.feed_log(line);
  timeline.shutdown(now_seconds(), counters, log_lines);
  DeviceStatus s = read_device(root, false);
  s.counters = counters;
  display.show(s, true);
  display.finish();
  return 0;
}

}  // namespace devsim
