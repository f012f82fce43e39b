// formats.cpp - the device tools' output lines, as privlog parses them.
#include "common/formats.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace sim {

namespace {

// snprintf into a std::string of exactly the formatted length.
template <typename... Args>
std::string format(const char* fmt, Args... args) {
  // The first pass only measures: snprintf returns the length without the terminator, hence the
  // extra byte in the buffer. An error and an empty result both give "".
  int n = snprintf(nullptr, 0, fmt, args...);
  if (n <= 0) return "";
  std::vector<char> buf(static_cast<size_t>(n) + 1);
  snprintf(buf.data(), buf.size(), fmt, args...);
  return std::string(buf.data(), static_cast<size_t>(n));
}

}  // namespace

// Gives 7 columns, cut to a tenth and not rounded: 1536 bytes become 15 tenths of a K, "   1.5K".
std::string df_size(int64_t bytes) {
  if (bytes < 0) bytes = 0;
  static const char kUnits[] = "KMG";
  int64_t unit = 1024;
  int u = 0;
  // G is the last unit, so 2048 G stays "2048.0G".
  while (u < 2 && bytes / unit >= 1024) {
    unit *= 1024;
    ++u;
  }
  int64_t tenths = bytes * 10 / unit;
  if (tenths > 99999) tenths = 99999;  // the 7 columns hold no more
  return format("%4lld.%lld%c", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10), kUnits[u]);
}

std::string df_header() {
  return format("%-20s  %7s  %7s  %7s   %s\n", "Filesystem", "Size", "Used", "Free", "Blksize");
}

std::string df_line(const std::string& name, int64_t size, int64_t used, int64_t free,
                    int block_size) {
  return format("%-20s  %s  %s  %s   %d\n", name.c_str(), df_size(size).c_str(),
                df_size(used).c_str(), df_size(free).c_str(), block_size);
}

namespace {

constexpr int kLsofPidWidth = 5;
constexpr int kLsofCommandWidth = 9;

// COMMAND, a blank and PID, ending at kLsofPidEnd whatever the pid's length.
std::string command_and_pid(const std::string& command, pid_t pid) {
  // A pid of more than 5 digits widens this text, which lowers the limit on the command's width
  // below.
  std::string p = format("%*d", kLsofPidWidth, static_cast<int>(pid));
  int width = std::min<int>(kLsofCommandWidth, static_cast<int>(kLsofPidEnd) - 1 -
                                                   static_cast<int>(p.size()));
  // printf would read a negative width as left alignment and ignore a negative precision, printing
  // the whole command.
  if (width < 0) width = 0;
  return format("%-*.*s %s", width, width, command.c_str(), p.c_str());
}

}  // namespace

std::string lsof_header() {
  return format("%-9s %5s %-10s %4s   %-7s %18s %9s %10s %s\n", "COMMAND", "PID", "USER", "FD",
                "TYPE", "DEVICE", "SIZE/OFF", "NODE", "NAME");
}

std::string lsof_line(const LsofEntry& e) {
  // The columns up to the node have a precision as well as a width, so a long value is cut and
  // does not push the next ones right. The name comes last and stays whole.
  return command_and_pid(e.command, e.pid) +
         format(" %-10.10s %4.4s%c%c %-7.7s %18.18s %9.9s %10.10s %s\n", e.user.c_str(),
                e.fd.c_str(), e.mode, e.lock, e.type.c_str(), e.device.c_str(),
                e.size_off.c_str(), e.node.c_str(), e.name.c_str());
}

std::string mode_string(mode_t mode) {
  std::string s(10, '-');
  // A regular file matches none of these and keeps its '-'.
  if (S_ISDIR(mode)) s[0] = 'd';
  if (S_ISLNK(mode)) s[0] = 'l';
  if (S_ISCHR(mode)) s[0] = 'c';
  if (S_ISBLK(mode)) s[0] = 'b';
  if (S_ISFIFO(mode)) s[0] = 'p';
  if (S_ISSOCK(mode)) s[0] = 's';
  static const char kRwx[] = "rwx";
  for (int i = 0; i < 9; ++i) {
    // The mask moves from the owner's read bit down to the others' execute bit: i = 4 tests 0020,
    // the group's write bit, and puts 'w' in s[5].
    if (mode & (0400 >> i)) s[static_cast<size_t>(i) + 1] = kRwx[i % 3];
  }
  // These must follow the loop, as they overwrite its execute letters. A capital tells that the
  // execute bit is off: 04755 gives "-rwsr-xr-x", 04644 gives "-rwSr--r--".
  if (mode & S_ISUID) s[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID) s[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) s[9] = (mode & S_IXOTH) ? 't' : 'T';
  return s;
}

std::string ls_long_line(mode_t mode, const std::string& owner, const std::string& group,
                         int64_t size, int64_t mtime, const std::string& name) {
  time_t t = static_cast<time_t>(mtime);
  struct tm tm;
  char when[32] = "1970-01-01 00:00";
  // The time is shown in the local zone; one that cannot be converted leaves the preset text, so
  // the line keeps its date and time fields.
  if (localtime_r(&t, &tm)) strftime(when, sizeof(when), "%Y-%m-%d %H:%M", &tm);
  return format("%s %-8s %-8s %8lld %s %s\n", mode_string(mode).c_str(), owner.c_str(),
                group.c_str(), static_cast<long long>(size), when, name.c_str());
}

}  // namespace sim
