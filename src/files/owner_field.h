// owner_field.h - the owner name in a line of ls -al output.
#pragma once

#include <cstddef>
#include <string_view>

constexpr size_t kOwnerWidth = 8;

// The owner as the column of 8 characters would show it: the name cut to
// 8 characters and padded with blanks to 8; empty when the line has none.
struct OwnerField {
  char text[kOwnerWidth + 1] = {};
  size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};

// The owner is the first blank-separated field after the mode that is not
// a number: an ls that prints the link count puts that number between.
OwnerField owner_field(std::string_view line);
// The field cut back to the last digit of the user's number: from
// position 7 down to 2, every character that is not a digit is dropped
// until a digit is found; positions 0 and 1 always stay.
std::string_view trim_owner_name(std::string_view field);
