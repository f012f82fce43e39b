// service.cpp - not built yet.
#include "capture/service.h"

void start_save_log_to_private_service() {}
void stop_save_log_to_private_service() {}
void restart_save_log_to_private_service() {}
int freeLoggerPartitionSpace() { return -1; }
