// wait_status.cpp - how a tool ended, as a log line says it.
#include "platform/wait_status.h"

#include <sys/wait.h>

#include "platform/bounded.h"
#include "platform/platform.h"

namespace platform {

// Turns a wait status into a short cause and logs it; an empty cause from wait_status_text keeps
// log_tool_failure silent.
void wait_status_text(int status, char (&text)[kWaitTextSize]) {
  text[0] = '\0';
  // Tested before the wait macros, which would decode -1 as a real status.
  if (status == -1) {
    bformat(text, "not started");
  } else if (WIFSIGNALED(status)) {
    bformat(text, "killed by signal %d", WTERMSIG(status));
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    bformat(text, "exit status %d", WEXITSTATUS(status));
  } else if (!WIFEXITED(status)) {
    bformat(text, "wait status %d", status);
  }
}

void log_tool_failure(const char* who, const char* tool, const char* arg, int status,
                      bool lostOutput) {
  char why[kWaitTextSize];
  if (lostOutput) {
    bformat(why, "read error");
  } else {
    wait_status_text(status, why);
  }
  // After lost output this logs even for status 0, as the cause was set without consulting it.
  if (why[0]) logE("%s %s%s%s failed: %s\n", who, tool, arg ? " " : "", arg ? arg : "", why);
}

}  // namespace platform
