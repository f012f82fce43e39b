// usage.h - how many bytes the files under a folder take.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Sum of the sizes of the regular files under |host_dir|, recursively,
// links not followed; 0 when it cannot be read.
int64_t bytes_under(const std::string& host_dir);

}  // namespace sim
