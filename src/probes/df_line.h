// df_line.h - one size from a line of df output.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Where a size's number begins: the first non-blank character within
// [begin, begin + width) of the line.
struct DfColumn {
  size_t begin;
  size_t width;
};

// Total size: the six characters 22 to 27, so a four-digit integer part
// ("1023.9M") is read whole.
constexpr DfColumn kDfTotalColumn{22, 6};
// Free size: the number beginning within the characters 41 to 45.
constexpr DfColumn kDfFreeColumn{41, 5};

struct DfReading {
  std::string_view text;  // the column from |begin| up to the unit letter
  char unit = '\0';       // the character after the number ('\0' past the end)
  std::optional<int> mb;  // whole megabytes, rounded down; nothing if unreadable
};

// Reads the number that begins in |column| (digits, then optionally a
// point and more digits) and scales it by the unit letter right after it:
// K, M or G.  The decimal part is kept until the number is scaled.  A
// column without digits, another letter, or a size beyond int gives no mb.
DfReading parse_df_line(std::string_view line, DfColumn column);
