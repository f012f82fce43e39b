// holders.cpp - not built yet.
#include "probes/holders.h"

int get_pid_by_file_name(const char*) { return -1; }
void kill_file_holder(const char*) {}
