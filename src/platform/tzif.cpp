// tzif.cpp - local time from a compiled time zone file.
#include "platform/tzif.h"

namespace platform {

namespace {

constexpr size_t kHeaderSize = 44;
constexpr size_t kTypeSize = 6;  // utoff (4), isdst (1), desigidx (1)
constexpr int64_t kDaySeconds = 86400;

struct Header {
  char version;
  uint64_t isut, isstd, leap, time, type, chars;
};

uint32_t be32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

int64_t be64(const unsigned char* p) {
  return static_cast<int64_t>((uint64_t{be32(p)} << 32) | be32(p + 4));
}

bool read_header(std::string_view f, size_t at, Header* h) {
  if (f.size() < kHeaderSize || at > f.size() - kHeaderSize || f.compare(at, 4, "TZif") != 0) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(f.data() + at);
  h->version = static_cast<char>(p[4]);
  uint64_t* counts[] = {&h->isut, &h->isstd, &h->leap, &h->time, &h->type, &h->chars};
  for (size_t i = 0; i < 6; ++i) *counts[i] = be32(p + 20 + 4 * i);
  return true;
}

uint64_t data_size(const Header& h, uint64_t time_size) {
  return h.time * time_size + h.time + h.type * kTypeSize + h.chars + h.leap * (time_size + 4) + h.isstd +
         h.isut;
}

// A footer without daylight saving: a name ("ABC" or "<...>") and an
// offset west of UTC ([+-]hh[:mm[:ss]]), nothing after.  Its offset east of
// UTC; nothing for any other footer.
std::optional<int32_t> plain_footer(std::string_view tz) {
  size_t i = 0;
  if (!tz.empty() && tz[0] == '<') {
    i = tz.find('>');
    if (i == std::string_view::npos) return std::nullopt;
    ++i;
  } else {
    while (i < tz.size() && ((tz[i] >= 'A' && tz[i] <= 'Z') || (tz[i] >= 'a' && tz[i] <= 'z'))) ++i;
    if (i < 3) return std::nullopt;
  }
  int sign = 1;
  if (i < tz.size() && (tz[i] == '+' || tz[i] == '-')) sign = tz[i++] == '-' ? -1 : 1;
  int32_t seconds = 0;
  for (int32_t unit : {3600, 60, 1}) {
    if (unit != 3600) {
      if (i == tz.size()) break;
      if (tz[i++] != ':') return std::nullopt;
    }
    int digits = 0, value = 0;
    while (i < tz.size() && tz[i] >= '0' && tz[i] <= '9' && digits < 3) {
      value = value * 10 + (tz[i++] - '0');
      ++digits;
    }
    if (digits == 0 || (unit != 3600 && digits != 2)) return std::nullopt;
    seconds += value * unit;
  }
  if (i != tz.size()) return std::nullopt;
  return -sign * seconds;
}

}  // namespace

std::optional<int32_t> tzif_offset(std::string_view f, int64_t t) {
  Header h;
  if (!read_header(f, 0, &h)) return std::nullopt;
  uint64_t time_size = 4;
  uint64_t at = kHeaderSize;
  const bool has_footer = h.version >= '2';
  if (has_footer) {
    // The 64-bit data follows the first block under a header of its own.
    at += data_size(h, 4);
    if (at > f.size() || !read_header(f, at, &h)) return std::nullopt;
    at += kHeaderSize;
    time_size = 8;
  }
  if (h.leap != 0 || h.type == 0 || h.time > f.size() || h.type > f.size() || h.chars > f.size() ||
      h.isstd > f.size() || h.isut > f.size())
    return std::nullopt;
  const uint64_t end = at + data_size(h, time_size);
  if (end > f.size()) return std::nullopt;
  const auto* times = reinterpret_cast<const unsigned char*>(f.data() + at);
  const unsigned char* indices = times + h.time * time_size;
  const unsigned char* types = indices + h.time;

  // The last transition at or before |t|; before the first, type 0.
  uint64_t type = 0;
  bool past_last = true;
  int64_t previous = 0;
  for (uint64_t i = 0; i < h.time; ++i) {
    int64_t when = time_size == 8 ? be64(times + 8 * i) : static_cast<int32_t>(be32(times + 4 * i));
    if (i > 0 && when <= previous) return std::nullopt;
    previous = when;
    if (when > t) {
      past_last = false;
      break;
    }
    type = indices[i];
  }
  if (type >= h.type) return std::nullopt;

  // Past the last transition the footer rules, where there is one.
  if (has_footer && past_last) {
    std::string_view rest = f.substr(end);
    if (rest.empty() || rest[0] != '\n') return std::nullopt;
    size_t close = rest.find('\n', 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view tz = rest.substr(1, close - 1);
    if (!tz.empty()) return plain_footer(tz);
  }
  return static_cast<int32_t>(be32(types + kTypeSize * type));
}

CivilTime civil_time(int64_t seconds) {
  // Days from 1970-01-01 to a date, inverted (March-based years, 400-year
  // eras), as in H. Hinnant's civil_from_days.
  int64_t days = seconds / kDaySeconds;
  int64_t rest = seconds % kDaySeconds;
  if (rest < 0) {
    rest += kDaySeconds;
    --days;
  }
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime c;
  c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  c.year = yoe + era * 400 + (c.month <= 2 ? 1 : 0);
  c.hour = static_cast<int>(rest / 3600);
  c.minute = static_cast<int>(rest / 60 % 60);
  c.second = static_cast<int>(rest % 60);
  return c;
}

}  // namespace platform
