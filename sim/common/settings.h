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
  // 0: init acts on a control property at once and the tools wait for it
  // (the device as privlog sees it at any time scale).  N: init acts on a
  // ctl.start N wall-clock milliseconds late, the control requests after
  // it waiting their turn, and the tools do not wait: the way a device's
  // init may not have started a service yet when privlog looks.
  int64_t init_start_delay_ms = 0;
  // In a box: the command name the capture writers (logcat) take, at most
  // 15 characters; "" keeps logcat.  A device's writers may have names
  // longer than lsof's 9-character COMMAND column.
  std::string logcat_name;
};

// Reads ROOT/dev/sim/settings (lines "key=value"); missing keys or a
// missing file keep the defaults.
Settings load_settings(const std::string& root);
// Writes it; false when the file could not be written completely.
bool save_settings(const std::string& root, const Settings& s);

}  // namespace sim
