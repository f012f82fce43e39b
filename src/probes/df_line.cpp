// df_line.cpp - one size from a line of df output.
#include "probes/df_line.h"

#include <climits>
#include <cstdint>

namespace {

// Bounds that keep the scaled mantissa well inside int64_t.
constexpr size_t kMaxIntDigits = 9;
constexpr size_t kMaxFracDigits = 6;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

DfReading parse_df_line(std::string_view line, DfColumn column) {
  DfReading r;
  if (line.size() <= column.begin) return r;
  size_t end_of_column = column.begin + column.width;
  r.text = line.substr(column.begin, column.width);
  r.unit = end_of_column < line.size() ? line[end_of_column] : '\0';
  size_t i = column.begin;
  while (i < end_of_column && i < line.size() && line[i] == ' ') ++i;
  if (i >= end_of_column || i >= line.size() || !is_digit(line[i])) return r;

  int64_t mantissa = 0;
  size_t int_digits = 0, frac_digits = 0;
  for (; i < line.size() && is_digit(line[i]); ++i, ++int_digits) {
    mantissa = mantissa * 10 + (line[i] - '0');
    if (int_digits >= kMaxIntDigits) return r;
  }
  if (i < line.size() && line[i] == '.') {
    for (++i; i < line.size() && is_digit(line[i]); ++i, ++frac_digits) {
      mantissa = mantissa * 10 + (line[i] - '0');
      if (frac_digits >= kMaxFracDigits) return r;
    }
  }
  r.text = line.substr(column.begin, i - column.begin);
  r.unit = i < line.size() ? line[i] : '\0';

  int64_t divisor = 1;
  for (size_t d = 0; d < frac_digits; ++d) divisor *= 10;
  switch (r.unit) {
    case 'K': divisor *= 1024; break;
    case 'M': break;
    case 'G': mantissa *= 1024; break;
    default: return r;
  }
  int64_t mb = mantissa / divisor;
  if (mb <= INT_MAX) r.mb = static_cast<int>(mb);
  return r;
}
