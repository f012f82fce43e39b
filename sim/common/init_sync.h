// init_sync.h - the device's tools see init's reaction to a control
// property as done.
//
// A device's init starts or stops a service within milliseconds of a
// ctl.start or ctl.stop, far inside any pause of privlog's; the simulated
// init runs in real time while the device's clock may run a thousand times
// as fast.  So init records how far it has handled dev/properties.log, and
// a tool that looks at the device first waits until init has caught up
// with what was written before the tool started: privlog then never sees a
// service that init, on the device, would long have stopped.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

// Every property write, one "KEY=VALUE" line each (privlog's host backend).
constexpr char kPropertiesLog[] = "/dev/properties.log";
constexpr char kInitHandledFile[] = "/dev/sim/init-handled";

// Written by init after each batch of property lines: its pid and the
// offset of dev/properties.log up to which it has acted.
void record_init_handled(const std::string& root, pid_t init_pid, off_t offset);
// Removed by init on its way out, so that tools no longer wait for it.
void clear_init_handled(const std::string& root);

// Waits until a running init has handled every line of dev/properties.log
// that was complete when called; returns at once without a running init,
// and after kInitWaitSeconds at most.
void wait_for_init(const std::string& root);

}  // namespace sim
