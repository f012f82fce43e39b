// usage.h - how many bytes the files under a folder take.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Sum of the sizes of the regular files under |host_dir|, recursively,
// links not followed; 0 when it cannot be read.
int64_t bytes_under(const std::string& host_dir);

// Whether |host_dir| is a file system of its own (a box's partition), not
// a folder of the file system it lies in.
bool own_file_system(const std::string& host_dir);

// The file system's own count of the blocks it has and has in use, as df
// reads it; false when it cannot be read.
struct FsUsage {
  int64_t size = 0, used = 0, free = 0;  // bytes; free is what a user may take
};
bool fs_usage(const std::string& host_dir, FsUsage* out);

}  // namespace sim
