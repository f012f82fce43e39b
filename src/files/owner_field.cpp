// owner_field.cpp - the owner name in a line of ls -al output.
#include "files/owner_field.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr size_t kOwnerBegin = 11;
constexpr size_t kOwnerWidth = 8;
constexpr size_t kKeptPrefix = 2;

}  // namespace

std::string_view owner_field(std::string_view line) {
  if (line.size() <= kOwnerBegin) return {};
  return line.substr(kOwnerBegin, kOwnerWidth);
}

std::string_view trim_owner_name(std::string_view field) {
  size_t len = std::min(field.size(), kOwnerWidth);
  for (size_t i = kOwnerWidth - 1; i >= kKeptPrefix; --i) {
    if (i < len && field[i] >= '0' && field[i] <= '9') break;
    len = std::min(len, i);
  }
  return field.substr(0, len);
}
