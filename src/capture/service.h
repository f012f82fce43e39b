// service.h - the capture services and space reclamation.
#pragma once

#include <cstdint>

#include "probes/df_probe.h"

// |df| is left holding its last reading of df, the one that let the
// services start (the caller's storage: no snapshot is returned through
// the stack).
void start_save_log_to_private_service(DfSnapshot& df);
void stop_save_log_to_private_service();
void restart_save_log_to_private_service(DfSnapshot& df);
// ctl.stop of the two services privlog starts (not logger_private).
void stop_capture_services();

// 0 when a capture file was removed, -1 when none could be.  |df| is the
// reading that called for room: its /data size decides the archive copies.
int freeLoggerPartitionSpace(const DfSnapshot& df);
// The same, adding the bytes the removed files held to |*freed|.
int freeLoggerPartitionSpace(const DfSnapshot& df, int64_t* freed);
