// android_ids.h - the Android user names of numeric ids, both ways.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// 0 root, 1000 system, 1007 log, 2000 shell, 10000+N u0_aN; any other id
// as its number.
std::string android_name(uid_t id);

// The id of an Android name or a decimal number; nothing when unknown.
std::optional<uid_t> android_id(std::string_view name);

}  // namespace sim
