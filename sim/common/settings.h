// settings.h - the simulated device's sizes and capture rate.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// Where the device keeps its simulator state, under the device root.
constexpr char kSimDir[] = "/dev/sim";
constexpr char kSettingsFile[] = "/dev/sim/settings";

struct Settings {
  int64_t logger_mb = 24;     // size of the private log partition
  int64_t data_free_mb = 4096;  // free space on /data
  int64_t rate_kbps = 64;     // KiB per device second, per capture service
  // What a boot in a box (boot --real) makes: the partition's file system
  // and the generation of the tools privlog runs.
  std::string fs = "ext4";      // ext4 or f2fs
  std::string tools = "toolbox";  // toolbox (the older formats) or toybox
};

// Reads ROOT/dev/sim/settings (lines "key=value"); missing keys or a
// missing file keep the defaults.
Settings load_settings(const std::string& root);
// Writes it; false when the file could not be written completely.
bool save_settings(const std::string& root, const Settings& s);

}  // namespace sim
