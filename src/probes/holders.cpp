// holders.cpp - processes that hold a file open.
//
// lsof is run on its own and its whole output is read here, so that its
// exit status and its header are seen: a lookup whose lsof failed must not
// read as "nobody holds it", or a file being written would be deleted.
#include "probes/holders.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include "platform/platform.h"
#include "platform/line_reader.h"
#include "probes/lsof_line.h"

namespace {

constexpr int kKillProbes = 5;

// The longest start that every path shares: a line without it mentions
// none of them, and most lines of a phone's lsof are passed over on it.
std::string_view common_start(const HeldPath* paths, size_t count) {
  std::string_view start = paths[0].path;
  for (size_t i = 1; i < count; ++i) {
    size_t n = 0;
    while (n < start.size() && n < paths[i].path.size() && start[n] == paths[i].path[n]) ++n;
    start = start.substr(0, n);
  }
  return start;
}

void match_line(std::string_view line, std::string_view start, HeldPath* paths, size_t count) {
  if (!start.empty() && !lsof_line_mentions(line, start)) return;
  for (size_t i = 0; i < count; ++i) {
    HeldPath& p = paths[i];
    if (p.mentioned || !lsof_line_mentions(line, p.path)) continue;
    p.mentioned = true;
    std::string_view pid = lsof_pid_text(line);
    memcpy(p.pidText, pid.data(), pid.size());
  }
}

// Why a run failed, or nullptr when it ran cleanly.
const char* run_lsof(HeldPath* paths, size_t count) {
  const char* const argv[] = {platform::kToolLsof, nullptr};
  platform::Command lsof = platform::spawn_tool(argv);
  if (!lsof) return "not started";
  LineReader lines(lsof.stream());
  std::optional<std::string_view> first = lines.next();
  if (!first || !lsof_is_header(*first)) return "no header";
  std::string_view start = common_start(paths, count);
  while (std::optional<std::string_view> line = lines.next()) match_line(*line, start, paths, count);
  if (lines.overlong() || !lines.clean_end()) return "unreadable output";
  int status = lsof.close();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit status not 0";
  return nullptr;
}

}  // namespace

bool find_holders(HeldPath* paths, size_t count) {
  if (count == 0) return true;
  const char* failure = run_lsof(paths, count);
  if (!failure) return true;
  // Logged once per process: the size monitor asks every poll for as long
  // as capture runs.  The only state besides the log copy app's user name.
  static bool logged = false;
  if (!logged) {
    logged = true;
    platform::logE("lsof failed (%s): every capture file counts as held\n", failure);
  }
  return false;
}

int log_holder(const char* fileName, const HeldPath& held) {
  int pid = parse_pid(held.pidText);
  platform::logE("get_pid_by_file_name fileName=%s,  ret=%s, pid=%d\n", fileName, held.pidText, pid);
  return pid;
}

int get_pid_by_file_name(const char* fileName) {
  // No lsof line can show such a path whole: held, so no caller deletes it.
  const char* skip = strlen(fileName) >= platform::kPathSize ? "path too long"
                     : strchr(fileName, '\n')                ? "newline in path"
                                                             : nullptr;
  if (skip) {
    platform::logE("get_pid_by_file_name skipped, %s: %s\n", skip, fileName);
    return 0;
  }
  HeldPath held;
  held.path = fileName;
  if (!find_holders(&held, 1)) return 0;
  return held.mentioned ? log_holder(fileName, held) : -1;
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
