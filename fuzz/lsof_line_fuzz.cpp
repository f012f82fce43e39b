// Fuzzes the lsof line readers: the pid column and the name field lie in
// the line, keep their widths, the name never takes the newline, and the
// pid reads as strtol would read that column; a header begins with its
// word, and a line mentions what it holds, never its newline.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "probes/lsof_line.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);

  std::string_view pid_text = lsof_pid_text(line);
  check(fuzz::within(pid_text, line));
  // The caller copies it into a 7-byte buffer with its terminator.
  check(pid_text.size() <= 6);
  if (!pid_text.empty()) check(pid_text.data() == line.data() + 9);

  // Within six characters the pid is exactly what strtol makes of them.
  std::string text(pid_text);
  if (text.find('\0') == std::string::npos) {
    long want = strtol(text.c_str(), nullptr, 10);
    check(parse_pid(pid_text) == want);
  }
  // Any text: bounded, never past it.
  int any = parse_pid(line);
  check(any > -1000000000 && any < 1000000000);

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
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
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
