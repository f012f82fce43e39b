// readable_log.h - the device log's entries as people read them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// One logcat threadtime line as text for a terminal: the time of day and
// the message, its escapes undone; a trailing newline of the message is
// dropped and an inner one starts an indented continuation line.  Lines
// longer than |width| are broken at blanks only, so a path is never cut
// (a word longer than the room stands whole on a line of its own).  Every
// line of the result ends in a newline.
std::string readable_entry(std::string_view logcat_line, size_t width);

}  // namespace sim
