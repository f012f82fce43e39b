// fuzz_support.h - small helpers shared by the fuzz targets.
#pragma once

#include <stdint.h>
#include <stdlib.h>

#include <cstddef>
#include <string_view>

namespace fuzz {

// Aborts (a finding) unless |cond| holds.
inline void check(bool cond) {
  if (!cond) abort();
}

// True when |part| lies inside |whole| (an empty part anywhere in or right
// after it).
inline bool within(std::string_view part, std::string_view whole) {
  if (part.empty()) return true;
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace fuzz
