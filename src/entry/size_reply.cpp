// size_reply.cpp - the free and total size replies.
//
// The controller app reads a size from result.txt; a failed probe is
// written as 0, which is what that app has always been given.  The reply
// file is only ever written, never created, here.
#include "entry/size_reply.h"

#include <stdint.h>

#include "files/int_file.h"
#include "files/paths.h"
#include "files/regular_file.h"
#include "platform/platform.h"
#include "probes/df_probe.h"

namespace {

void reply_size(int (*probe)()) {
  if (!regular_file_exists(paths::kResultFile)) return;
  int32_t size = probe();
  write_int_file(paths::kResultFile, &size, sizeof(size));
}

}  // namespace

void report_free_size() { reply_size(getLoggerPartitionFreeSize); }

void report_total_size() { reply_size(getLoggerPartitionTotalSize); }
