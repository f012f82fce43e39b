// holders.cpp - processes that hold a file open.
#include "probes/holders.h"

#include <errno.h>
#include <signal.h>
#include <string.h>

#include <string_view>

#include "platform/bounded.h"
#include "platform/platform.h"
#include "platform/shell_quote.h"
#include "probes/lsof_line.h"

namespace {

// The path is matched as a fixed string, never as a pattern or an option.
constexpr char kHolderFormat[] = "lsof | grep -F -- %s";
constexpr size_t kQuotedPathSize = platform::quoted_size(platform::kPathSize - 1);
constexpr size_t kHolderCommandSize = sizeof(kHolderFormat) + kQuotedPathSize;
constexpr size_t kPidTextSize = 7;
constexpr int kKillProbes = 5;

}  // namespace

int get_pid_by_file_name(const char* fileName) {
  char quoted[kQuotedPathSize] = {};
  char command[kHolderCommandSize] = {};
  if (strlen(fileName) >= platform::kPathSize ||
      !platform::shell_quote(quoted, sizeof(quoted), fileName) ||
      !platform::bformat(command, kHolderFormat, quoted)) {
    // Unknown is reported as held (no pid), so no caller deletes the file.
    platform::logE("get_pid_by_file_name skipped, path too long: %s\n", fileName);
    return 0;
  }
  platform::Command lsof = platform::popen(command);
  if (!lsof) return -1;
  char line[platform::kOutputLineSize] = {};
  if (!lsof.gets(line, sizeof(line))) return -1;

  char pidText[kPidTextSize] = {};
  std::string_view column = lsof_pid_text(line);
  memcpy(pidText, column.data(), column.size());
  int pid = parse_pid(pidText);
  platform::logE("get_pid_by_file_name fileName=%s,  ret=%s, pid=%d\n", fileName, pidText, pid);
  return pid;
}

void kill_file_holder(const char* fileName) {
  int pid = get_pid_by_file_name(fileName);
  if (pid <= 0) return;
  platform::kill(pid, SIGKILL);
  for (int probe = 0; probe < kKillProbes; ++probe) {
    if (platform::kill(pid, 0) != 0 && errno == ESRCH) return;
    platform::sleep(1);
  }
}
