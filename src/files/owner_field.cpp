// owner_field.cpp - the owner name and the entry's name in a line of ls -al
// output.
#include "files/owner_field.h"

#include <algorithm>
#include <cstring>

#include "platform/text_view.h"
#include "probes/text_fields.h"

namespace {

constexpr size_t kKeptPrefix = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number(std::string_view field) {
  return std::all_of(field.begin(), field.end(), is_digit);
}

// A zero byte ends the line, as it ends the text read into a buffer.
std::string_view until_nul(std::string_view line) { return head(line, find_char(line, '\0')); }

// HH:MM, the hour of one or two digits.
bool is_time(std::string_view field) {
  size_t colon = find_char(field, ':');
  if (colon == std::string_view::npos || colon == 0 || colon > 2 || field.size() != colon + 3)
    return false;
  return is_number(head(field, colon)) &&
         is_number(std::string_view(field.data() + colon + 1, field.size() - colon - 1));
}

}  // namespace

OwnerField owner_field(std::string_view line) {
  OwnerField owner;
  line = until_nul(line);
  // The mode, then the owner.
  std::string_view field = next_field(line, field_end(line, next_field(line, 0)));
  // toybox's link count stands between the mode and the owner.
  if (!field.empty() && is_number(field)) field = next_field(line, field_end(line, field));
  if (field.empty()) return owner;
  field = head(field, kOwnerWidth);
  memcpy(owner.text, field.data(), field.size());
  memset(owner.text + field.size(), ' ', kOwnerWidth - field.size());
  owner.size = kOwnerWidth;
  return owner;
}

std::optional<std::string_view> listed_name(std::string_view line) {
  line = until_nul(line);
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  // Past the mode: a name shaped like a time is no time.
  size_t pos = field_end(line, next_field(line, 0));
  for (std::string_view field = next_field(line, pos); !field.empty();
       field = next_field(line, pos)) {
    pos = field_end(line, field);
    if (!is_time(field)) continue;
    if (pos >= line.size() || line[pos] != ' ') return std::nullopt;
    return std::string_view(line.data() + pos + 1, line.size() - pos - 1);
  }
  return std::nullopt;
}

std::string_view trim_owner_name(std::string_view field) {
  size_t len = std::min(field.size(), kOwnerWidth);
  for (size_t i = kOwnerWidth - 1; i >= kKeptPrefix; --i) {
    if (i < len && field[i] >= '0' && field[i] <= '9') break;
    len = std::min(len, i);
  }
  return head(field, len);
}

bool looks_like_user_name(std::string_view name) {
  if (name.empty() || name.front() == '-') return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_' || c == '-';
  });
}
