// init.h - the device's init loop, on a folder device or in a box.
#pragma once

#include <string>
#include <vector>


namespace devsim {

struct InitSetup {
  std::string root;      // the device folder; "" in a box, where device paths are real
  double scale = 1;      // PRIVLOG_TIME_SCALE
  double seconds = 0;    // wall-clock run time, 0 for until a signal
  std::string devsim;    // this program, as the device reaches it
  // In a box each service runs as its users and capabilities say:
  // privlog_boot as privlog.rc has it, the capture services as log.
  bool box = false;
  std::vector<std::string> boot_argv;  // privlog_boot's, identity taken first
};

// Runs init until a signal or the deadline; the exit status.
int run_init(const InitSetup& setup);

}  // namespace devsim
