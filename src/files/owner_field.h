// owner_field.h - the owner name and the entry's name in a line of ls -al
// output.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

constexpr size_t kOwnerWidth = 8;

// The owner as the column of 8 characters would show it: the name cut to
// 8 characters and padded with blanks to 8; empty when the line has none.
struct OwnerField {
  char text[kOwnerWidth + 1] = {};
  size_t size = 0;
  std::string_view view() const { return std::string_view(text, size); }
};

// The owner is taken by position: the field after the link count when the
// second field is a number (toybox prints one), the second field otherwise
// (toolbox), whatever it holds: a user without a name shows as its number.
OwnerField owner_field(std::string_view line);
// The field cut back to the last digit of the user's number: from
// position 7 down to 2, every character that is not a digit is dropped
// until a digit is found; positions 0 and 1 always stay.
std::string_view trim_owner_name(std::string_view field);
// The name of the entry the line shows: the rest of the line after the
// time (the first field after the mode shaped HH:MM) and its blank, less
// the newline; nothing when the line shows no time.
std::optional<std::string_view> listed_name(std::string_view line);
// Whether a trimmed owner field can be a user's name: letters, digits,
// "_" and "-", and not beginning with "-", so that no word of a forged
// listing line is ever taken for an option or shown as an owner.
bool looks_like_user_name(std::string_view name);
