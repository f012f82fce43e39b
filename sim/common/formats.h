// formats.h - the device tools' output lines, as privlog parses them.
//
// Pure functions: every column that privlog takes at a fixed position is
// laid out here, so the format tests check these directly.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace sim {

// df: a size as 7 characters, the integer part right-aligned in 4, a point,
// one decimal and the unit K, M or G chosen so that the integer part stays
// below 1024.  Rounded down, so free space is never overstated.
std::string df_size(int64_t bytes);
std::string df_header();
// The name left-aligned in 20 columns and two blanks, then Size, Used and
// Free separated by two blanks, then three blanks and the block size: the
// total's number stands in 22-27 with its unit at 28, the free size's in
// 40-45 with its unit at 46.
constexpr size_t kDfTotalColumn = 22;
constexpr size_t kDfFreeColumn = 40;
constexpr size_t kDfSizeWidth = 7;
std::string df_line(const std::string& name, int64_t size, int64_t used, int64_t free,
                    int block_size);

// lsof: COMMAND left-aligned in 9, PID right-aligned in 5 (10-14), USER in
// 10, FD in 4 with its mode and lock characters, TYPE in 7, DEVICE in 18,
// SIZE/OFF in 9, NODE in 10, each after a blank, then a blank and the NAME
// from 82.  Each field is cut to its width so the name never moves; a pid
// of more than 5 digits takes room from the command instead.
struct LsofEntry {
  std::string command;
  pid_t pid = 0;
  std::string user;
  std::string fd;        // the descriptor number
  char mode = 'u';       // r, w or u
  char lock = ' ';       // no lock
  std::string type;      // REG, DIR, CHR, FIFO, unix, ...
  std::string device;    // "8,1"
  std::string size_off;  // a size for regular files, else an offset
  std::string node;
  std::string name;
};
constexpr size_t kLsofPidEnd = 15;  // one past the pid's last digit
constexpr size_t kLsofNameColumn = 82;
std::string lsof_header();
std::string lsof_line(const LsofEntry& e);

// ls -al: the 10-character mode, a blank, owner and group left-aligned in
// 8 columns each, size, date and time, name.
std::string mode_string(mode_t mode);
std::string ls_long_line(mode_t mode, const std::string& owner, const std::string& group,
                         int64_t size, int64_t mtime, const std::string& name);

}  // namespace sim
