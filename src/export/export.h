// export.h - export of the capture files to the log copy app.
#pragma once

void export_all_logs();
void dump_oops_log();
void copy_all_log_to_sdcard(const char* dir);
