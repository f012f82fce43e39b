// holders.h - processes that hold a file open.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/platform.h"
#include "platform/text_view.h"

// One path asked about, and what a reading of lsof said of it.
struct HeldPath {
  std::string_view path;
  // The pid field of the first line that names the path, as read (cut to
  // fit), terminated; empty when no line does.
  char pidText[16] = {};
  // Its number; 0 when that line's fields did not parse.
  int pid = 0;
  // The descriptor that line names; -1 for none.
  int fd = -1;
  bool mentioned = false;
};

// One run of lsof, kept for every question of one decision: a start's
// reclamation pass, the monitor's setup, a pair of finders, an export's
// batch.  Only the lines that mention |under| are kept, so every path asked
// about must hold it (the partition's folder, or the path itself).
//
// A run that did not go cleanly (not started, no header first, an
// unreadable line, a status other than 0, more lines under |under| than
// the reading keeps) proves nothing: lookup() then says so and callers
// count every path as held.  The first failure of a process is logged.
class LsofReading {
 public:
  explicit LsofReading(std::string_view under);
  LsofReading(const LsofReading&) = delete;
  LsofReading& operator=(const LsofReading&) = delete;

  bool ok() const { return ok_; }
  // Marks |held| when a kept line names its path (read by its fields).  False when the
  // reading cannot tell: it failed, or the path lies outside |under|.
  bool lookup(HeldPath& held) const;
  // Calls |visit| with each kept line, in lsof's order, each ending in a
  // newline as grep prints it (a last line without one gets one).
  template <typename Visit>
  void for_each_line(Visit visit) const {
    std::string_view rest(lines_, used_);
    while (!rest.empty()) {
      std::string_view line = head(rest, find_char(rest, '\n') + 1);
      rest.remove_prefix(line.size());
      visit(line);
    }
  }

 private:
  // Lines under /logger/ of a phone's lsof: the capture services' files,
  // a few lines each; far more is no reading to trust.
  static constexpr size_t kKeptBytes = 64 * 1024;

  const char* run();
  bool keep(std::string_view line);

  char under_[platform::kPathSize];  // its first underSize_ bytes
  size_t underSize_ = 0;
  char lines_[kKeptBytes];
  size_t used_ = 0;
  bool ok_ = false;
};

// Runs lsof once and marks every path that one of its lines names;
// false when the reading failed (callers then count every path as held).
bool find_holders(HeldPath* paths, size_t count);

// Pid of the first process lsof lists for |fileName|; -1 when none, 0 when
// that line's fields do not parse or lsof did not run cleanly (held, but
// nobody to signal).  The second form answers from a reading taken for
// the decision at hand.
int get_pid_by_file_name(const char* fileName);
int get_pid_by_file_name(const char* fileName, const LsofReading& reading);
// Logs the lookup line of a path lsof mentioned and returns its pid.
int log_holder(const char* fileName, const HeldPath& held);
// Kills the holder of |fileName|, if any, and waits briefly for it to go.
// Only a process whose descriptor that lsof named holds the file is
// signalled: a pid misread from a line is never another process's death.
void kill_file_holder(const char* fileName);
