// tzif.h - local time from a compiled time zone file, without the C
// library's time zone state: the host log stamps each line with it.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The offset east of UTC, in seconds, that the time zone file |file| (as
// /etc/localtime holds it) gives at |t|, seconds since the epoch.  Nothing
// when the file does not parse, counts leap seconds, or leaves |t| to a
// daylight saving rule of its footer: the caller asks the C library then.
std::optional<int32_t> tzif_offset(std::string_view file, int64_t t);

struct CivilTime {
  int64_t year;
  int month, day;  // 1-12, 1-31
  int hour, minute, second;
};

// |seconds| since the epoch as a date and time of the Gregorian calendar.
CivilTime civil_time(int64_t seconds);

}  // namespace platform
