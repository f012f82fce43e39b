// Fuzzes the lsof line readers: the fields read lie in the line and never
// take its newline, a file line's pid is its second field's number, a line
// printed in lsof's own layout reads back as its pid and name whatever the
// widths, with its descriptor; an unreadable descriptor names nothing; a header begins with its
// word, and a line mentions what it holds, never its newline.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "probes/lsof_line.h"

using fuzz::check;

namespace {

constexpr int kPidMax = 4194304;

bool has_blank(std::string_view s) {
  return s.find_first_of(" \t\r\n") != std::string_view::npos;
}

// The layout lsof prints (widths are minimums), from the input's bytes:
// a pid, a command without blanks, a name that begins with '/'.
void check_round_trip(std::string_view data) {
  if (data.size() < 4) return;
  uint32_t raw = 0;
  memcpy(&raw, data.data(), 4);
  int pid = static_cast<int>(raw % kPidMax) + 1;
  data.remove_prefix(4);
  size_t cut = data.find('/');
  if (cut == std::string_view::npos) return;
  std::string command(data.substr(0, cut < 15 ? cut : 15));
  std::string name(data.substr(cut));
  if (command.empty() || has_blank(command) || command.find('\0') != std::string::npos) return;
  if (name.find('\n') != std::string::npos || name.find('\0') != std::string::npos) return;
  char head[128];
  snprintf(head, sizeof(head), "%-9s %5d %10.10s %4s%c%c %7s %18s %9s %10s ", command.c_str(), pid,
           "log", "3", 'w', ' ', "REG", "253,5", "123456789", "1234");
  std::string line = head + name + "\n";
  LsofLine read = parse_lsof_line(line);
  check(read.kind == LsofLineKind::kFile);
  check(read.pidNumber == pid);
  check(read.name == name);
  check(read.fd == 3);
  check(lsof_line_names(read, name));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);

  LsofLine read = parse_lsof_line(line);
  check(fuzz::within(read.pid, body));
  check(fuzz::within(read.name, body));
  check(!has_blank(read.pid));
  switch (read.kind) {
    case LsofLineKind::kFile: {
      check(read.pidNumber > 0);
      check(!read.pid.empty() && read.pid.size() <= 9);
      long want = 0;
      for (char c : read.pid) {
        check(fuzz::is_digit(c));
        want = want * 10 + (c - '0');
      }
      check(want == read.pidNumber);
      // The name runs to the end of the line, its newline aside.
      check(!read.name.empty() && !has_blank(read.name.substr(0, 1)));
      check(read.name.data() + read.name.size() == body.data() + body.size());
      check(read.fd >= -1);
      break;
    }
    case LsofLineKind::kUnreadable:
      check(read.pidNumber == 0 && read.fd == -1 && read.name.empty());
      check(!lsof_line_names(read, "/"));
      break;
    case LsofLineKind::kUnparsed:
      check(read.pidNumber == 0 && read.fd == -1 && read.name == body);
      break;
  }
  check(!lsof_line_names(read, ""));
  check_round_trip(line);

  std::string_view name = lsof_name_field(line);
  check(fuzz::within(name, line));
  check(name.size() <= 40);
  if (!name.empty()) {
    check(name.data() == line.data() + 81);
    check(name.data() + name.size() < line.data() + line.size());  // the last character stays out
  }
  if (lsof_is_header(line)) check(line.substr(0, 7) == "COMMAND");
  // Every piece of the line without its newline is mentioned in it; a
  // piece that runs into the newline is not.
  if (!body.empty()) {
    size_t half = body.size() / 2;
    check(lsof_line_mentions(line, body.substr(half)));
    check(lsof_line_mentions(line, body.substr(0, half + 1)));
    if (body.size() < line.size() && body.find('\n') == std::string_view::npos)
      check(!lsof_line_mentions(line, line.substr(half)));
  }
  check(!lsof_line_mentions(line, ""));
  return 0;
}
