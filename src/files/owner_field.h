// owner_field.h - the owner name in a line of ls -al output.
#pragma once

#include <string_view>

// The owner column: the 8 characters 11 to 18 (fewer when the line ends
// first, none when it ends at 11 or before).
std::string_view owner_field(std::string_view line);
// The field cut back to the last digit of the user's number: from
// position 7 down to 2, every character that is not a digit is dropped
// until a digit is found; positions 0 and 1 always stay.
std::string_view trim_owner_name(std::string_view field);
