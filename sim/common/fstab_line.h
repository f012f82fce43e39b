// fstab_line.h - one line of a device's fstab, as the box mounts it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

struct FstabEntry {
  std::string device;
  std::string mount_point;
  std::string type;
  unsigned long flags = 0;  // the options the kernel takes as mount flags
  std::string data;         // the file system's own options, comma-separated
  std::string fs_mgr;       // the fifth field (wait, check, ...), which the box does not act on
};

// A line "DEVICE MOUNT_POINT TYPE OPTIONS [FS_MGR_FLAGS]"; nothing for a
// comment, a blank line or a line with fewer fields.
std::optional<FstabEntry> parse_fstab_line(std::string_view line);

// The entry for |mount_point| of type |type| in an fstab text (a device
// may list one mount point once per file system); nothing when none.
std::optional<FstabEntry> find_fstab_entry(std::string_view text, std::string_view mount_point,
                                           std::string_view type);

}  // namespace sim
