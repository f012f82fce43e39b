// wait_status.h - how a tool ended, as a log line says it.
#pragma once

#include <cstddef>

namespace platform {

constexpr size_t kWaitTextSize = 32;

// "exit status 1", "killed by signal 9", or "not started" for -1; empty
// for a clean exit (status 0).
void wait_status_text(int status, char (&text)[kWaitTextSize]);

}  // namespace platform
