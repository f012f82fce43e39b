// df_probe.h - sizes of the private log partition and of /data from df.
#pragma once

#include <cstdint>
#include <optional>

// Whole megabytes; nothing when no size could be read.
std::optional<int> probeLoggerPartitionTotalSize();
std::optional<int> probeLoggerPartitionFreeSize();
// The same reading, with the Used field of the same line into |*usedKiB|
// (nothing when it could not be read).
std::optional<int> probeLoggerPartitionFreeSize(std::optional<int64_t>* usedKiB);
std::optional<int> probeDataPartitionFreeSize();

// The same sizes with a failed reading as 0, for callers that need a number.
int getLoggerPartitionTotalSize();
int getLoggerPartitionFreeSize();
int getDataPartitionFreeSize();
