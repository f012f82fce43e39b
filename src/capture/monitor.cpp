// monitor.cpp - not built yet.
#include "capture/monitor.h"

void startMonitor(const char*) {}
