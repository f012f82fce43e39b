// lsof_line.cpp - a line of lsof output read by its fields.
#include "probes/lsof_line.h"

#include <cstddef>

#include "platform/text_view.h"
#include "probes/text_fields.h"

namespace {

constexpr size_t kNameBegin = 81;
constexpr size_t kNameWidth = 40;
// Fields before the name: COMMAND PID USER FD TYPE DEVICE SIZE/OFF NODE.
constexpr int kFieldsBeforeName = 8;
// A kernel's pid_max is at most 4194304; nine digits always fit an int.
constexpr size_t kPidDigitsMax = 9;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int pid_number(std::string_view field) {
  if (field.empty() || field.size() > kPidDigitsMax) return 0;
  int value = 0;
  for (char c : field) {
    if (!is_digit(c)) return 0;
    value = value * 10 + (c - '0');
  }
  return value;
}

// The FD field is a descriptor number followed by its mode and lock
// letters ("3w", "10r", "251u"), or a word for what is no descriptor.
int fd_number(std::string_view field) {
  size_t i = 0;
  int value = 0;
  for (; i < field.size() && i < kPidDigitsMax && is_digit(field[i]); ++i)
    value = value * 10 + (field[i] - '0');
  if (i == 0) return -1;
  for (; i < field.size(); ++i) {
    if (is_digit(field[i])) return -1;
  }
  return value;
}

bool starts_with(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && same_view(std::string_view(text.data(), start.size()), start);
}

// Where lsof could not read a descriptor, the sixth field is the /proc
// path it tried and the next one says why; DEVICE, SIZE/OFF and NODE are
// left blank, so the name is not where a file's would be.  A file's own
// line always has its device there, so no name can pass for this.
bool unreadable(std::string_view sixth, std::string_view seventh, std::string_view body) {
  return starts_with(sixth, "/proc/") &&
         (starts_with(seventh, "(readlink:") || starts_with(seventh, "(opendir:")) &&
         !body.empty() && body.back() == ')';
}

}  // namespace

LsofLine parse_lsof_line(std::string_view line) {
  std::string_view body = line;
  if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
  LsofLine out;
  out.name = body;
  std::string_view fields[kFieldsBeforeName];
  size_t pos = 0;
  for (std::string_view& field : fields) {
    field = next_field(body, pos);
    pos = field_end(body, field);
  }
  out.pid = fields[1];
  int pid = pid_number(fields[1]);
  if (pid <= 0) return out;
  if (unreadable(fields[5], fields[6], body)) {
    out.kind = LsofLineKind::kUnreadable;
    out.name = {};
    return out;
  }
  while (pos < body.size() && is_field_blank(body[pos])) ++pos;
  if (pos >= body.size()) return out;
  out.kind = LsofLineKind::kFile;
  out.pidNumber = pid;
  out.fd = fd_number(fields[3]);
  // Not substr: its out_of_range throw would come into the device binary.
  out.name = std::string_view(body.data() + pos, body.size() - pos);
  return out;
}

bool lsof_line_names(const LsofLine& line, std::string_view path) {
  return !path.empty() && contains(line.name, path);
}

std::string_view lsof_name_field(std::string_view line) {
  if (!line.empty()) line.remove_suffix(1);
  if (line.size() <= kNameBegin) return {};
  line.remove_prefix(kNameBegin);
  return head(line, kNameWidth);
}

bool lsof_is_header(std::string_view line) {
  constexpr std::string_view kFirst = "COMMAND";
  return same_view(head(line, kFirst.size()), kFirst) &&
         contains(std::string_view(line.data() + kFirst.size(), line.size() - kFirst.size()), " PID");
}

bool lsof_line_mentions(std::string_view line, std::string_view path) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return !path.empty() && contains(line, path);
}
