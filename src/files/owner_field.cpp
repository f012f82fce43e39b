// owner_field.cpp - the owner name in a line of ls -al output.
#include "files/owner_field.h"

#include <algorithm>
#include <cstring>

#include "probes/text_fields.h"

namespace {

constexpr size_t kKeptPrefix = 2;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_number(std::string_view field) {
  return std::all_of(field.begin(), field.end(), is_digit);
}

}  // namespace

OwnerField owner_field(std::string_view line) {
  OwnerField owner;
  // A zero byte ends the line, as it ends the text read into a buffer.
  line = line.substr(0, line.find('\0'));
  size_t pos = 0;
  next_field(line, &pos);  // the mode
  // The owner: the first name after the mode, past toybox's link count.
  for (std::string_view field = next_field(line, &pos); !field.empty();
       field = next_field(line, &pos)) {
    if (is_number(field)) continue;
    field = field.substr(0, kOwnerWidth);
    memcpy(owner.text, field.data(), field.size());
    memset(owner.text + field.size(), ' ', kOwnerWidth - field.size());
    owner.size = kOwnerWidth;
    break;
  }
  return owner;
}

std::string_view trim_owner_name(std::string_view field) {
  size_t len = std::min(field.size(), kOwnerWidth);
  for (size_t i = kOwnerWidth - 1; i >= kKeptPrefix; --i) {
    if (i < len && field[i] >= '0' && field[i] <= '9') break;
    len = std::min(len, i);
  }
  return field.substr(0, len);
}
