// export.cpp - not built yet.
#include "export/export.h"

void export_all_logs() {}
void dump_oops_log() {}
void copy_all_log_to_sdcard(const char*) {}
