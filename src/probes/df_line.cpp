// df_line.cpp - one size from a line of df output.
#include "probes/df_line.h"

#include <climits>

#include "platform/text_view.h"
#include "probes/text_fields.h"

namespace {

// More than 6 decimals is no df output, and keeps the power of ten small.
constexpr size_t kMaxFracDigits = 6;
constexpr int64_t kKiBPerMB = 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The |index|-th blank-separated field of |line|; empty when there is none.
std::string_view nth_field(std::string_view line, size_t index) {
  size_t pos = 0;
  for (size_t n = 0;; ++n) {
    std::string_view field = next_field(line, pos);
    if (field.empty() || n == index) return field;
    pos = field_end(line, field);
  }
}

// Appends the digits of |f| from |*i| on to |*mantissa|, noting an
// overflow; returns how many there were.  Inlined, so that its
// out-parameters stay in registers rather than in guarded memory.
inline __attribute__((always_inline)) size_t take_digits(
    std::string_view f, size_t* i, int64_t* mantissa, bool* overflow) {
  size_t first = *i;
  for (; *i < f.size() && is_digit(f[*i]); ++*i) {
    *overflow |= __builtin_mul_overflow(*mantissa, 10, mantissa) ||
                 __builtin_add_overflow(*mantissa, f[*i] - '0', mantissa);
  }
  return *i - first;
}

// KiB in one unit; 0 for a character that is no unit.
int64_t unit_kib(char unit) {
  switch (unit) {
    case 'K': return 1;
    case 'M': return kKiBPerMB;
    case 'G': return kKiBPerMB << 10;
    case 'T': return kKiBPerMB << 20;
    case 'P': return kKiBPerMB << 30;
    default: return 0;
  }
}

}  // namespace

DfReading parse_df_line(std::string_view line, DfField field) {
  DfReading r;
  if (nth_field(line, static_cast<size_t>(DfField::Free)).empty()) return r;
  std::string_view f = nth_field(line, static_cast<size_t>(field));

  int64_t mantissa = 0;
  size_t i = 0, frac_digits = 0;
  bool overflow = false;
  size_t int_digits = take_digits(f, &i, &mantissa, &overflow);
  if (int_digits > 0 && i < f.size() && f[i] == '.') {
    ++i;
    frac_digits = take_digits(f, &i, &mantissa, &overflow);
  }
  r.text = head(f, i);
  size_t after = static_cast<size_t>(f.data() - line.data()) + i;
  r.unit = after < line.size() ? line[after] : '\0';
  if (int_digits == 0 || overflow || frac_digits > kMaxFracDigits) return r;

  // Without a letter the field is a count of 1K blocks.
  int64_t scale = 1;
  if (i < f.size()) {
    scale = unit_kib(f[i]);
    if (scale == 0 || i + 1 != f.size()) return r;
  }
  int64_t divisor = 1;
  for (size_t d = 0; d < frac_digits; ++d) divisor *= 10;
  int64_t scaled = 0;
  if (__builtin_mul_overflow(mantissa, scale, &scaled)) return r;
  r.kib = scaled / divisor;
  if (*r.kib / kKiBPerMB <= INT_MAX) r.mb = static_cast<int>(*r.kib / kKiBPerMB);
  return r;
}
