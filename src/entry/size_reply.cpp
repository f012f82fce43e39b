// size_reply.cpp - the free and total size replies.
//
// The controller app reads a size from result.txt; a failed probe is
// written as 0, which is what that app has always been given.  The reply
// file is only ever written, never created, here (files/replies.h).
#include "entry/size_reply.h"

#include <stdint.h>

#include "files/replies.h"
#include "probes/df_probe.h"

void report_free_size() { reply_size(getLoggerPartitionFreeSize); }

void report_total_size() { reply_size(getLoggerPartitionTotalSize); }
