// init.h - the device's init loop, on a folder device or in a box.
#pragma once

#include <string>
#include <vector>


namespace devsim {

// A capture service as a box's init starts it: its command line with the
// identity taken first.
struct CaptureService {
  std::string name;
  std::vector<std::string> argv;
};

struct InitSetup {
  std::string root;      // the device folder; "" in a box, where device paths are real
  double scale = 1;      // PRIVLOG_TIME_SCALE
  double seconds = 0;    // wall-clock run time, 0 for until a signal
  std::string devsim;    // this program, as the device reaches it
  // In a box each service runs as its users and capabilities say:
  // privlog_boot as privlog.rc has it, the capture services as log.
  bool box = false;
  std::vector<std::string> boot_argv;  // privlog_boot's, identity taken first
  std::vector<CaptureService> captures;  // the example services' (a box)
  std::vector<std::string> env;  // a box: init's environment, as a device's
  // A box with the device's toybox: the program whose execs wait for init
  // to act on the control requests before them ("" for none).
  std::string gated_program;
};

// The environment a device's init gives its services: its PATH and the
// ANDROID_* variables, and the simulator's clock (PRIVLOG_TIME_SCALE);
// nothing of the caller's but the build's sanitizer settings.
std::vector<std::string> device_environment(double scale);

// Runs init until a signal or the deadline; the exit status.
int run_init(const InitSetup& setup);

}  // namespace devsim
