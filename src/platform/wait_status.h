// wait_status.h - how a tool ended, as a log line says it.
#pragma once

#include <cstddef>

namespace platform {

constexpr size_t kWaitTextSize = 32;

// "exit status 1", "killed by signal 9", or "not started" for -1; empty
// for a clean exit (status 0).
void wait_status_text(int status, char (&text)[kWaitTextSize]);

// One line for a tool that did not give its whole output:
// "WHO TOOL[ ARG] failed: CAUSE", the cause a read error of its output
// when |lostOutput|, else its wait status; nothing for a clean exit.
void log_tool_failure(const char* who, const char* tool, const char* arg, int status,
                      bool lostOutput);

}  // namespace platform
