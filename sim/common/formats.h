// formats.h - the device tools' output lines, as privlog parses them.
//
// Pure functions: every column that privlog takes at a fixed position is
// laid out here, so the format tests check these directly.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace sim {

// df: a size as 7 characters, the integer part right-aligned in 4, a point,
// one decimal and the unit K, M or G chosen so that the integer part stays
// below 1024.  Rounded down, so free space is never overstated.
std::string df_size(int64_t bytes);
std::string df_header();
// The name left-aligned in 20 columns, two blanks, Size, Used and Free
// separated by three blanks, three blanks and the block size.
std::string df_line(const std::string& name, int64_t size, int64_t used, int64_t free,
                    int block_size);

// lsof: the pid right-aligned in columns 9 to 14 and the name from 81.
struct LsofEntry {
  std::string command;
  pid_t pid = 0;
  std::string user;
  std::string fd;        // "3u", "4r", "5w"
  std::string type;      // REG, DIR, CHR, FIFO, unix, ...
  std::string device;    // "8,1"
  std::string size_off;  // a size for regular files, else an offset
  std::string node;
  std::string name;
};
constexpr size_t kLsofPidColumn = 9;
constexpr size_t kLsofPidWidth = 6;
constexpr size_t kLsofNameColumn = 81;
std::string lsof_header();
std::string lsof_line(const LsofEntry& e);

// ls -al: the 10-character mode, a blank, owner and group left-aligned in
// 8 columns each, size, date and time, name.
std::string mode_string(mode_t mode);
std::string ls_long_line(mode_t mode, const std::string& owner, const std::string& group,
                         int64_t size, int64_t mtime, const std::string& name);

}  // namespace sim
