// monitor.h - the size monitor of a running capture.
#pragma once

#include "probes/df_probe.h"

// |start|: the reading that let the services start, when it was the last
// before the monitor (its total stands however the files grow since).
void startMonitor(const char* dir, const DfSnapshot* start = nullptr);
