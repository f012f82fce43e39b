// device_lines.h - single lines in the device tools' fixed columns, for
// parser tables and fixed tool output.  Header-only, so the unit tests
// (also built for the device) need no sandbox.
#pragma once

#include <sys/types.h>

#include <string>

namespace testing_support {

namespace lines_detail {
inline std::string right(const std::string& s, size_t width) {
  return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}
inline std::string left(const std::string& s, size_t width) {
  return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}
}  // namespace lines_detail

// A df line: |name| left-aligned in 20 columns, two blanks, then Size, Used
// and Free (texts such as "1.5G", right-aligned in 7 columns, so "1023.9M"
// fills them) separated by three blanks, then the block size.
inline std::string df_line(const std::string& name, const std::string& size,
                           const std::string& used, const std::string& free) {
  using namespace lines_detail;
  return left(name, 20) + "  " + right(size, 7) + "   " + right(used, 7) + "   " +
         right(free, 7) + "   4096\n";
}

// The header line lsof prints first, in the columns of its lines.
inline std::string lsof_header_line() {
  return "COMMAND     PID USER     FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
}

// An lsof line with the pid column given as text (cut or padded to the 6
// columns 9 to 14) and |name| from column 81.
inline std::string lsof_line_text(const std::string& pid_column, const std::string& name,
                                  const std::string& command = "logcat") {
  using namespace lines_detail;
  return left(command.substr(0, 8), 8) + " " + left(pid_column.substr(0, 6), 6) + " " +
         left("root     4u     REG      253,0         0         0", 64) + " " + name + "\n";
}

// An lsof line: |command| in columns 0 to 7, |pid| right-aligned in columns
// 9 to 14, |name| from column 81.
inline std::string lsof_line(pid_t pid, const std::string& name,
                             const std::string& command = "logcat") {
  return lsof_line_text(lines_detail::right(std::to_string(pid), 6), name, command);
}

// An ls -al line: the mode (10 columns), a blank, |owner| left-aligned in 8
// columns from column 11, a blank, the group, the size, a date, |name|.
inline std::string ls_al_line(const std::string& owner, const std::string& name,
                              const std::string& mode = "drwxrwx--x") {
  using namespace lines_detail;
  return left(mode, 10) + " " + left(owner, 8) + " " + left(owner, 8) + " " + right("4096", 8) +
         " 2024-01-01 00:00 " + name + "\n";
}

}  // namespace testing_support
