// text_fields.h - blank-separated fields of a line of tool output, read
// the same way by every parser that does not rely on fixed columns.
#pragma once

#include <cstddef>
#include <string_view>

inline bool is_field_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The field of |line| at or after |pos|; empty (at the line's end) when
// the line holds no more.  Not substr: its out_of_range throw would come
// into the device binary.  The next search starts at field_end(): the
// position is no out-parameter, so no caller keeps it in memory.
inline std::string_view next_field(std::string_view line, size_t pos) {
  while (pos < line.size() && is_field_blank(line[pos])) ++pos;
  size_t begin = pos;
  while (pos < line.size() && !is_field_blank(line[pos])) ++pos;
  return std::string_view(line.data() + begin, pos - begin);
}

// Where |field|, which next_field() found in |line|, ends.
inline size_t field_end(std::string_view line, std::string_view field) {
  return static_cast<size_t>(field.data() - line.data()) + field.size();
}
