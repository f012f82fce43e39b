// lsof_line.cpp - the pid and the name field of a line of lsof output.
#include "probes/lsof_line.h"

#include <cstddef>

namespace {

constexpr size_t kPidBegin = 9;
constexpr size_t kPidWidth = 6;
constexpr size_t kNameBegin = 81;
constexpr size_t kNameWidth = 40;

bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string_view lsof_pid_text(std::string_view line) {
  if (line.size() <= kPidBegin) return {};
  return line.substr(kPidBegin, kPidWidth);
}

int parse_pid(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Six characters at most reach here in practice; stop well before int
  // could overflow whatever the caller passes.
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && value < 100000000; ++i) {
    value = value * 10 + (text[i] - '0');
  }
  return static_cast<int>(negative ? -value : value);
}

std::string_view lsof_name_field(std::string_view line) {
  if (!line.empty()) line.remove_suffix(1);
  if (line.size() <= kNameBegin) return {};
  return line.substr(kNameBegin, kNameWidth);
}

bool lsof_is_header(std::string_view line) {
  constexpr std::string_view kFirst = "COMMAND";
  return line.substr(0, kFirst.size()) == kFirst &&
         line.find(" PID", kFirst.size()) != std::string_view::npos;
}

bool lsof_line_mentions(std::string_view line, std::string_view path) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return !path.empty() && line.find(path) != std::string_view::npos;
}
