// spawn.h - starting a device tool, shared by both backends.
#pragma once

#include "platform/platform.h"

namespace platform {

// Starts the program at |path| with |argv| and |envp|.  With its output
// captured the tool's standard output is returned as a readable descriptor;
// otherwise it writes to the program's own and is waited for.
Command spawn_captured(const char* path, const char* const argv[], char* const envp[]);
int spawn_and_wait(const char* path, const char* const argv[], char* const envp[]);
// The same, not waited for: the tool's pid, or -1 when it was not started.
pid_t spawn_inherited(const char* path, const char* const argv[], char* const envp[]);

// What one wait for a child gave: waitpid's result and the status.
// Returned in a register, so no caller keeps a status in memory.
struct Reaped {
  pid_t pid;
  int status;
};
// waitpid(pid, &status, options), again after a signal.
Reaped reap_child(pid_t pid, int options);

}  // namespace platform
