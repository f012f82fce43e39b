// df_line.h - one size from a line of df output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

// The blank-separated fields of a df line that hold the sizes: every df
// privlog meets prints the file system or mount, then Size, Used and Free
// (or Available), whatever widths its columns have.
enum class DfField : size_t { Size = 1, Used = 2, Free = 3 };

struct DfReading {
  std::string_view text;  // the field's number, without its unit letter
  char unit = '\0';       // the character after the number ('\0' past the end)
  std::optional<int64_t> kib;  // the size in KiB, rounded down
  std::optional<int> mb;       // whole megabytes, rounded down; nothing beyond int
};

// Reads |field| of |line|: digits, optionally a point and more digits,
// then a unit letter K, M, G, T or P, or none (a count of 1K blocks), and
// nothing more in the field.  The decimal part is kept until the number is
// scaled.  A line that ends before its Free field is no df line of a
// mount and gives no size.
DfReading parse_df_line(std::string_view line, DfField field);
