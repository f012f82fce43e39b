// box.h - what the build machine needs for a device in a box, and the
// record a boot in a box leaves in the device folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

constexpr char kBoxFile[] = "/dev/sim/box";
// The lock a boot holds on its device for as long as it runs.
constexpr char kBootLockFile[] = "/dev/sim/boot.lock";

// Why no box with a partition of file system |fs| can be made here, or ""
// when one can: root, a loop device, the kernel's file system, its mkfs.
std::string box_unavailable(const std::string& fs);
// The mkfs program of |fs|; "" when it is not installed.
std::string mkfs_path(const std::string& fs);

struct BoxRecord {
  std::string fs;            // the partition's file system
  int64_t logger_mb = 0;     // the image's size
  int64_t fs_size_kb = 0;    // the file system's own size, as df reads it
  int64_t data_free_mb = 0;  // room on /data
  std::string tools;         // toybox or toolbox
  pid_t pid = 0;             // the box's init, as the build machine numbers it
  bool running = false;
};

std::optional<BoxRecord> parse_box_record(std::string_view text);
std::string format_box_record(const BoxRecord& r);

// The record of the device at |root|; nothing when it never ran in a box.
std::optional<BoxRecord> read_box_record(const std::string& root);

// Where the device's paths are seen from outside: the running box's root
// (/proc/PID/root) while the device runs in one, else |root| itself.
std::string view_root(const std::string& root);
// The pid of the device's running box, or 0.
pid_t running_box(const std::string& root);

}  // namespace sim
