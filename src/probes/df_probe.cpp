// df_probe.cpp - not built yet.
#include "probes/df_probe.h"

std::optional<int> probeLoggerPartitionTotalSize() { return std::nullopt; }
std::optional<int> probeLoggerPartitionFreeSize() { return std::nullopt; }
std::optional<int> probeDataPartitionFreeSize() { return std::nullopt; }
int getLoggerPartitionTotalSize() { return probeLoggerPartitionTotalSize().value_or(0); }
int getLoggerPartitionFreeSize() { return probeLoggerPartitionFreeSize().value_or(0); }
int getDataPartitionFreeSize() { return probeDataPartitionFreeSize().value_or(0); }
