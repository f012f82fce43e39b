// lsof_line.h - the pid and the name field of a line of lsof output.
#pragma once

#include <string_view>

// The six characters 9 to 14 (fewer when the line ends first).
std::string_view lsof_pid_text(std::string_view line);
// The number in a pid text as strtol reads it in base 10: leading blanks
// skipped, an optional sign, digits up to the first other character; 0
// when there are no digits.
int parse_pid(std::string_view text);
// The line without its last character (the newline), from index 81 on, at
// most 40 characters; empty when the line ends before index 81.
std::string_view lsof_name_field(std::string_view line);
