// monitor.h - the size monitor of a running capture.
#pragma once

void startMonitor(const char* dir);
