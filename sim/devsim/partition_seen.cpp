// partition_seen.cpp - the partition's size and rotation limit as privlog
// saw them.
#include "devsim/partition_seen.h"

#include "common/box.h"
#include "common/device_root.h"
#include "common/settings.h"
#include "common/timeline.h"
#include "devsim/device_files.h"
#include "devsim/tail.h"

namespace devsim {

namespace {

constexpr double kKiBPerMiB = 1024.0;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

}  // namespace

PartitionSeen partition_seen(const std::string& root) {
  PartitionSeen seen;
  std::optional<sim::BoxRecord> box = sim::read_box_record(root);
  if (box && box->fs_size_kb > 0) {
    seen.box = true;
    seen.size_mb = static_cast<double>(box->fs_size_kb) / kKiBPerMiB;
  } else {
    // The folder device's df reports the configured size.
    seen.size_mb = static_cast<double>(sim::load_settings(root).logger_mb);
  }
  Tail log(sim::to_host(root, kMainLog), false);
  for (const std::string& line : log.lines()) {
    if (std::optional<int64_t> limit = sim::rotation_limit_of_message(sim::logcat_message(line)))
      seen.limit_mb = static_cast<double>(*limit) / kBytesPerMiB;
  }
  return seen;
}

}  // namespace devsim
