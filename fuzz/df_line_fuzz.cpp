// Fuzzes the df line reader on both columns: what it reads lies in the
// line, begins in its column, and a size it gives agrees with the integer
// part of the number and its unit.
#include <stdint.h>

#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "probes/df_line.h"

using fuzz::check;

namespace {

// The integer part of the number that begins at |i|; false past 9 digits.
bool integer_part(std::string_view line, size_t i, int64_t* value) {
  *value = 0;
  for (size_t n = 0; i < line.size() && fuzz::is_digit(line[i]); ++i, ++n) {
    if (n >= 9) return false;
    *value = *value * 10 + (line[i] - '0');
  }
  return true;
}

void check_column(std::string_view line, DfColumn column) {
  DfReading r = parse_df_line(line, column);
  check(fuzz::within(r.text, line));
  if (line.size() <= column.begin) {
    check(r.text.empty() && r.unit == '\0' && !r.mb);
    return;
  }
  check(r.text.data() == line.data() + column.begin);
  size_t after = column.begin + r.text.size();
  check(r.unit == (after < line.size() ? line[after] : '\0'));
  if (!r.mb) return;

  // A size is read only from digits that begin inside the column and end
  // right before a K, M or G.
  size_t i = column.begin;
  while (line[i] == ' ') ++i;
  check(i < column.begin + column.width && fuzz::is_digit(line[i]));
  check(r.unit == 'K' || r.unit == 'M' || r.unit == 'G');
  int64_t whole = 0;
  check(integer_part(line, i, &whole));
  int64_t mb = *r.mb;
  check(mb >= 0);
  // The decimal part never adds a whole unit.
  if (r.unit == 'M') check(mb == whole);
  if (r.unit == 'K') check(mb == whole / 1024);
  if (r.unit == 'G') check(mb >= whole * 1024 && mb < (whole + 1) * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the line is an ASan report.
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);
  check_column(line, kDfTotalColumn);
  check_column(line, kDfFreeColumn);
  return 0;
}
