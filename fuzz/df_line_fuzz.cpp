// Fuzzes the df line reader on both size fields: what it reads lies in the
// line and is the field it names, and a size it gives is the field's number
// scaled by its unit, worked out here independently in 128 bits.
#include <stdint.h>

#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "probes/df_line.h"

using fuzz::check;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// How many blank-separated fields begin before |at|.
size_t fields_before(std::string_view line, size_t at) {
  size_t n = 0;
  for (size_t i = 0; i < at; ++i) {
    if (!is_blank(line[i]) && (i == 0 || is_blank(line[i - 1]))) ++n;
  }
  return n;
}

__int128 unit_kib(char c) {
  switch (c) {
    case 'K': return 1;
    case 'M': return __int128{1} << 10;
    case 'G': return __int128{1} << 20;
    case 'T': return __int128{1} << 30;
    case 'P': return __int128{1} << 40;
    default: return 0;
  }
}

void check_field(std::string_view line, DfField field) {
  DfReading r = parse_df_line(line, field);
  check(fuzz::within(r.text, line));
  if (!r.kib) {
    check(!r.mb);
    return;
  }
  // A size comes only from digits that begin the named field and end at a
  // unit letter or the end of the field.
  size_t begin = static_cast<size_t>(r.text.data() - line.data());
  check(!r.text.empty() && fuzz::is_digit(r.text[0]));
  check(begin > 0 && is_blank(line[begin - 1]));
  check(fields_before(line, begin) == static_cast<size_t>(field));
  check(fields_before(line, line.size()) > static_cast<size_t>(DfField::Free));
  size_t after = begin + r.text.size();
  __int128 scale = 1;
  if (after < line.size() && !is_blank(line[after])) {
    scale = unit_kib(line[after]);
    check(scale != 0);
    check(after + 1 == line.size() || is_blank(line[after + 1]));
  }
  check(r.unit == (after < line.size() ? line[after] : '\0'));

  __int128 mantissa = 0, divisor = 1;
  bool point = false;
  for (char c : r.text) {
    if (c == '.') {
      check(!point);
      point = true;
      continue;
    }
    check(fuzz::is_digit(c));
    mantissa = mantissa * 10 + (c - '0');
    if (point) divisor *= 10;
  }
  check(*r.kib >= 0 && *r.kib == mantissa * scale / divisor);
  if (r.mb) check(*r.mb == *r.kib / 1024);
  else check(*r.kib / 1024 > INT32_MAX);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact-size copy, so a read past the line is an ASan report.
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);
  check_field(line, DfField::Size);
  check_field(line, DfField::Free);
  return 0;
}
