// cli.h - what the devsim commands share on their command lines: the device
// argument, help, and the lock a running boot holds on its device.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/file.h"

namespace devsim {

// True when |root| holds a device that create laid out.
bool is_device(const std::string& root);
// The absolute root of the device DIR; prints "CMD: not a device: DIR" and
// gives "" when DIR is none.
std::string device_root(const char* cmd, const std::string& dir);

// The arguments with each "--name=value" of an option that takes a value
// split into "--name" "value", as the commands read them; anything else
// (a flag given a value included) is left for the command to refuse.
std::vector<std::string> split_option_values(const std::vector<std::string>& args);

// -h or --help among the arguments.
bool wants_help(const std::vector<std::string>& args);
// The help of one command (its options and their defaults), or of all when
// |cmd| is empty; "" for an unknown command.
std::string help_text(const std::string& cmd);

// The lock a boot holds on its device for as long as it runs.  It is an
// flock on a file in the device, so it goes with the boot's process however
// that ends; the services do not inherit it.
class BootLock {
 public:
  // Takes it; false (and holder() says who has it) when a boot holds it.
  bool take(const std::string& root);
  pid_t holder() const { return holder_; }

 private:
  sim::Fd fd_;
  pid_t holder_ = 0;
};

// The pid of the boot running on |root|, 0 when none is.
pid_t booted_by(const std::string& root);

}  // namespace devsim
