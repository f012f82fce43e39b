// partition_seen.h - the partition as privlog saw it in the last boot:
// df's size of the file system (a box's is smaller than its image) and
// the rotation limit privlog logged, for the picture and the status.
#pragma once

#include <optional>
#include <string>

namespace devsim {

struct PartitionSeen {
  double size_mb = 0;                 // as df reports it
  std::optional<double> limit_mb;     // privlog's last logged limit
  bool box = false;                   // the size is a box's file system's
};

PartitionSeen partition_seen(const std::string& root);

}  // namespace devsim
