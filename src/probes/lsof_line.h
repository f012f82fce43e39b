// lsof_line.h - a line of lsof output read by its fields.
//
// lsof pads its columns to minimum widths that grow with the values: a
// command name longer than 9 characters or a pid longer than 5 digits
// shifts every later column.  So a line is read by its blank-separated
// fields: COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE, then the NAME,
// which may hold blanks.
#pragma once

#include <string_view>

enum class LsofLineKind {
  // The fields parse: a pid and a name after the eighth field.
  kFile,
  // A descriptor lsof could not read ("/proc/N/fd/M (readlink: ...)",
  // "/proc/N/fd (opendir: ...)"): it names no file at all.
  kUnreadable,
  // Anything else (a command name with blanks, a cut line, a header).  It
  // may still mention a held path, so it is searched whole.
  kUnparsed,
};

struct LsofLine {
  LsofLineKind kind = LsofLineKind::kUnparsed;
  // The second field as read, whatever the kind (what the log shows).
  std::string_view pid;
  // The pid's number for a kFile line; 0 otherwise (held, nobody to signal).
  int pidNumber = 0;
  // The descriptor number of the FD field ("3w": 3) of a kFile line; -1
  // for none ("cwd", "mem", "txt": no descriptor holds the name).
  int fd = -1;
  // Where a path is looked for: the name of a kFile line, the whole line
  // (without its newline) of a kUnparsed one, nothing for kUnreadable.
  std::string_view name;
};

LsofLine parse_lsof_line(std::string_view line);
// Whether the line names |path| (never an empty one): the name holds it,
// as a fixed-string grep would find it there.
bool lsof_line_names(const LsofLine& line, std::string_view path);

// The line without its last character (the newline), from index 81 on, at
// most 40 characters; empty when the line ends before index 81.  Only for
// lines whose fields do not parse, which are read as they always were.
std::string_view lsof_name_field(std::string_view line);
// Whether |line| is the header lsof prints before anything else
// ("COMMAND     PID ...").  Output that does not begin with it did not
// come from a working lsof.
bool lsof_is_header(std::string_view line);
// Whether the line (its newline aside) mentions |path| anywhere, as a
// fixed-string grep of the line would find it.
bool lsof_line_mentions(std::string_view line, std::string_view path);
