// export.h - export of the capture files to the log copy app.
#pragma once

#include "platform/platform.h"

void export_all_logs();
// The oops log to standard output, its cat started and left running.
platform::StartedTool start_oops_dump();
// |before|, when given, is waited for once the listing has started, before
// any of it is used.
void copy_all_log_to_sdcard(const char* dir, platform::StartedTool* before = nullptr);
