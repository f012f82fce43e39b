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
// Whether |line| is the header lsof prints before anything else
// ("COMMAND     PID ...").  Output that does not begin with it did not
// come from a working lsof.
bool lsof_is_header(std::string_view line);
// Whether the line (its newline aside) mentions |path| anywhere, as a
// fixed-string grep of the line would find it.
bool lsof_line_mentions(std::string_view line, std::string_view path);
