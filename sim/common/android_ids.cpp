// android_ids.cpp - the Android user names of numeric ids, both ways.
#include "common/android_ids.h"

#include <charconv>

namespace sim {

namespace {

// Turns ids into names and back through one small table and a computed app range, so both
// directions agree: 10057 gives u0_a57, and u0_a57 gives 10057. An id outside both is written, and
// read back, as plain decimal digits.
struct Named {
  uid_t id;
  const char* name;
};
constexpr Named kNamed[] = {{0, "root"}, {1000, "system"}, {1007, "log"}, {2000, "shell"}};
constexpr uid_t kAppBase = 10000;
constexpr uid_t kAppLimit = 20000;  // one user's app range
constexpr std::string_view kAppPrefix = "u0_a";

std::optional<uid_t> number(std::string_view s) {
  if (s.empty()) return std::nullopt;
  uid_t v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text must be digits that fit uid_t: "12x" gives nothing, not 12.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string android_name(uid_t id) {
  for (const Named& n : kNamed) {
    if (n.id == id) return n.name;
  }
  if (id >= kAppBase && id < kAppLimit) return std::string(kAppPrefix) + std::to_string(id - kAppBase);
  return std::to_string(id);
}

std::optional<uid_t> android_id(std::string_view name) {
  for (const Named& n : kNamed) {
    if (name == n.name) return n.id;
  }
  if (name.substr(0, kAppPrefix.size()) == kAppPrefix) {
    auto app = number(name.substr(kAppPrefix.size()));
    // App numbers end at 9999, so u0_a10000 gives nothing instead of 20000, an id android_name
    // writes as a number.
    if (app && *app < kAppLimit - kAppBase) return kAppBase + *app;
    return std::nullopt;
  }
  return number(name);
}

}  // namespace sim
