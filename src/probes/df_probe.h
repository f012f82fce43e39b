// df_probe.h - sizes of the private log partition and of /data from df.
#pragma once

#include <cstdint>
#include <optional>

// A size read from df, in whole megabytes and to the KiB.
struct DfSize {
  int mb;
  int64_t kib;
};

// Whole megabytes; nothing when no size could be read.
std::optional<int> probeLoggerPartitionTotalSize();
std::optional<int> probeLoggerPartitionFreeSize();
std::optional<int> probeDataPartitionFreeSize();
// The free size of the partition with its KiB, so a caller can tell a
// change smaller than a megabyte.
std::optional<DfSize> probeLoggerPartitionFree();

// The same sizes with a failed reading as 0, for callers that need a number.
int getLoggerPartitionTotalSize();
int getLoggerPartitionFreeSize();
int getDataPartitionFreeSize();
