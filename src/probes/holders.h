// holders.h - processes that hold a file open.
#pragma once

#include <cstddef>
#include <string_view>

// One path asked about in an lsof run, and what the run said of it.
struct HeldPath {
  std::string_view path;
  // The pid columns (9 to 14) of the first line that mentions the path,
  // terminated; empty when no line does.
  char pidText[7] = {};
  bool mentioned = false;
};

// Runs lsof once and marks every path that one of its lines mentions.
// False when lsof did not run cleanly (not started, no header first, an
// unreadable line, a status other than 0): its silence then proves
// nothing, and callers count every path as held.  The first failure of a
// process is logged.
bool find_holders(HeldPath* paths, size_t count);

// Pid of the first process lsof lists for |fileName|; -1 when none, 0 when
// the pid column holds no number or lsof did not run cleanly (held, but
// nobody to signal).
int get_pid_by_file_name(const char* fileName);
// Logs the lookup line of a path lsof mentioned and returns its pid.
int log_holder(const char* fileName, const HeldPath& held);
// Kills the holder of |fileName|, if any, and waits briefly for it to go.
void kill_file_holder(const char* fileName);
