// holders.cpp - processes that hold a file open.
//
// lsof is run on its own and its whole output is read here, so that its
// exit status and its header are seen: a lookup whose lsof failed must not
// read as "nobody holds it", or a file being written would be deleted.
// One reading answers every question of a decision, since each run of
// lsof walks every process of the phone.
#include "probes/holders.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>

#include "platform/platform.h"
#include "platform/line_reader.h"
#include "platform/text_view.h"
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
    start = head(start, n);
  }
  return start;
}

}  // namespace

LsofReading::LsofReading(std::string_view under) {
  if (under.size() >= sizeof(under_)) {
    platform::logE("lsof skipped, path too long: %.*s\n", static_cast<int>(under.size()),
                   under.data());
    return;
  }
  memcpy(under_, under.data(), under.size());
  underSize_ = under.size();
  const char* failure = run();
  ok_ = failure == nullptr;
  if (ok_) return;
  // Logged once per process: the size monitor asks every poll for as long
  // as capture runs.  The only state besides the log copy app's user name.
  static bool logged = false;
  if (!logged) {
    logged = true;
    platform::logE("lsof failed (%s): every capture file counts as held\n", failure);
  }
}

bool LsofReading::keep(std::string_view line) {
  bool newline = !line.empty() && line.back() == '\n';
  size_t n = line.size() + (newline ? 0 : 1);
  if (used_ + n > sizeof(lines_)) return false;
  memcpy(lines_ + used_, line.data(), line.size());
  if (!newline) lines_[used_ + line.size()] = '\n';
  used_ += n;
  return true;
}

// Why the run failed, or nullptr when it ran cleanly.
const char* LsofReading::run() {
  const char* const argv[] = {platform::kToolLsof, nullptr};
  platform::Command lsof = platform::spawn_tool(argv);
  if (!lsof) return "not started";
  LineReader lines(lsof.fd());
  std::optional<std::string_view> first = lines.next();
  if (!first || !lsof_is_header(*first)) return "no header";
  std::string_view under(under_, underSize_);
  bool kept = true;
  while (std::optional<std::string_view> line = lines.next()) {
    if (kept && (under.empty() || lsof_line_mentions(*line, under))) kept = keep(*line);
  }
  if (!kept) return "too many lines";
  if (lines.overlong() || !lines.clean_end()) return "unreadable output";
  int status = lsof.close();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "exit status not 0";
  return nullptr;
}

bool LsofReading::lookup(HeldPath& held) const {
  std::string_view under(under_, underSize_);
  if (!ok_ || !contains(held.path, under)) return false;
  for_each_line([&](std::string_view text) {
    if (held.mentioned) return;
    LsofLine line = parse_lsof_line(text);
    if (!lsof_line_names(line, held.path)) return;
    held.mentioned = true;
    held.pid = line.pidNumber;
    held.fd = line.fd;
    size_t n = line.pid.size() < sizeof(held.pidText) ? line.pid.size() : sizeof(held.pidText) - 1;
    memcpy(held.pidText, line.pid.data(), n);
  });
  return true;
}

bool find_holders(HeldPath* paths, size_t count) {
  if (count == 0) return true;
  LsofReading reading(common_start(paths, count));
  for (size_t i = 0; i < count; ++i) {
    if (!reading.lookup(paths[i])) return false;
  }
  return true;
}

int log_holder(const char* fileName, const HeldPath& held) {
  platform::logE("get_pid_by_file_name fileName=%s,  ret=%s, pid=%d\n", fileName, held.pidText,
                 held.pid);
  return held.pid;
}

namespace {

// No lsof line can show such a path whole: held, so no caller deletes it.
bool unmatchable(const char* fileName) {
  std::string_view path(fileName);
  const char* skip = path.size() >= platform::kPathSize              ? "path too long"
                     : find_char(path, '\n') != std::string_view::npos ? "newline in path"
                                                                 : nullptr;
  if (skip) platform::logE("get_pid_by_file_name skipped, %s: %s\n", skip, fileName);
  return skip != nullptr;
}

// The lookup's answer, with what the line that named the file said in
// |held|.
int answer(const char* fileName, const LsofReading& reading, HeldPath& held) {
  held.path = fileName;
  if (!reading.lookup(held)) return 0;
  return held.mentioned ? log_holder(fileName, held) : -1;
}

}  // namespace

int get_pid_by_file_name(const char* fileName) {
  if (unmatchable(fileName)) return 0;
  LsofReading reading(fileName);
  HeldPath held;
  return answer(fileName, reading, held);
}

int get_pid_by_file_name(const char* fileName, const LsofReading& reading) {
  HeldPath held;
  return unmatchable(fileName) ? 0 : answer(fileName, reading, held);
}

void kill_file_holder(const char* fileName) {
  if (unmatchable(fileName)) return;
  LsofReading reading(fileName);
  HeldPath held;
  int pid = answer(fileName, reading, held);
  if (pid <= 0) return;
  if (!platform::process_holds(pid, held.fd, fileName)) {
    platform::logE("kill_file_holder skipped, pid %d does not hold %s\n", pid, fileName);
    return;
  }
  platform::kill(pid, SIGKILL);
  for (int probe = 0; probe < kKillProbes; ++probe) {
    if (platform::kill(pid, 0) != 0 && errno == ESRCH) return;
    platform::sleep(1);
  }
}
