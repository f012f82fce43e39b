// text_fields.h - blank-separated fields of a line of tool output, read
// the same way by every parser that does not rely on fixed columns.
#pragma once

#include <cstddef>
#include <string_view>

inline bool is_field_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The field of |line| at or after |*pos|, with |*pos| moved past it; empty
// when the line holds no more.  Not substr: its out_of_range throw would
// come into the device binary.
inline std::string_view next_field(std::string_view line, size_t* pos) {
  size_t i = *pos;
  while (i < line.size() && is_field_blank(line[i])) ++i;
  size_t begin = i;
  while (i < line.size() && !is_field_blank(line[i])) ++i;
  *pos = i;
  return std::string_view(line.data() + begin, i - begin);
}
