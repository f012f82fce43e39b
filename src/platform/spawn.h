// spawn.h - starting the device shell, shared by both backends.
#pragma once

#include "platform/platform.h"

namespace platform {

// Starts |shell| -c |command| with |envp|.  With |capture| the command's
// standard output is returned as a readable stream; without it the
// command inherits the program's output and is waited for (see run_shell).
Command spawn_shell(const char* shell, const char* command, char* const envp[]);
int run_shell(const char* shell, const char* command, char* const envp[]);

}  // namespace platform
