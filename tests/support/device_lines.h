// device_lines.h - single lines in the device tools' fixed columns, for
// parser tables and fixed tool output.  Header-only, so the unit tests
// (also built for the device) need no sandbox.
#pragma once

#include <stdio.h>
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
// fills them) separated by two blanks, then three blanks and the block size.
// So the total's number stands in 22-27 with its unit at 28, the free
// size's in 40-45 with its unit at 46.
inline std::string df_line(const std::string& name, const std::string& size,
                           const std::string& used, const std::string& free) {
  using namespace lines_detail;
  return left(name, 20) + "  " + right(size, 7) + "  " + right(used, 7) + "  " + right(free, 7) +
         "   4096\n";
}

// The header line lsof prints first, in the columns of its lines.
inline std::string lsof_header_line() {
  return "COMMAND     PID USER     FD   TYPE DEVICE SIZE/OFF NODE NAME\n";
}

// An lsof line with the columns 9 to 14 (the blank before the pid and its
// 5 digits) given as text, cut or padded to 6, |command| left-aligned in
// columns 0 to 8, and |name| from column 82 after the blank at 81.
inline std::string lsof_line_text(const std::string& pid_column, const std::string& name,
                                  const std::string& command = "logcat") {
  using namespace lines_detail;
  // USER in 10, FD in 4 with mode and lock, TYPE in 7, DEVICE in 18,
  // SIZE/OFF in 9, NODE in 10: columns 15 to 81.
  return left(command.substr(0, 9), 9) + left(pid_column.substr(0, 6), 6) + " " +
         left("root", 10) + " " + right("4", 4) + "u  " + left("REG", 7) + " " +
         right("253,0", 18) + " " + right("0", 9) + " " + right("0", 10) + " " + name + "\n";
}

// An lsof line: |command| in columns 0 to 8, |pid| right-aligned in columns
// 10 to 14, |name| from column 82.
inline std::string lsof_line(pid_t pid, const std::string& name,
                             const std::string& command = "logcat") {
  return lsof_line_text(lines_detail::right(std::to_string(pid), 6), name, command);
}

// An lsof line in the layout the device's lsof prints: each column has a
// minimum width and grows with its value, so a command longer than 9
// characters or a pid longer than 5 digits shifts the rest of the line.
inline std::string lsof_wide_line(pid_t pid, const std::string& name,
                                  const std::string& command = "logcat") {
  char head[160];
  snprintf(head, sizeof(head), "%-9s %5d %10.10s %4s%c%c %7s %18s %9s %10s ", command.c_str(),
           static_cast<int>(pid), "log", "3", 'w', ' ', "REG", "0,43", "0", "2");
  return head + name + "\n";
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
