// wait_status.cpp - how a tool ended, as a log line says it.
#include "platform/wait_status.h"

#include <sys/wait.h>

#include "platform/bounded.h"

namespace platform {

void wait_status_text(int status, char (&text)[kWaitTextSize]) {
  text[0] = '\0';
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

}  // namespace platform
