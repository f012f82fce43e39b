// size_reply.cpp - the free and total size replies.
//
// The controller app reads a size from result.txt; a failed probe is
// written as 0, which is what that app has always been given.  The reply
// file is only ever written, never created, here (files/controller_app.h).
#include "entry/size_reply.h"

#include <stdint.h>

#include "files/controller_app.h"
#include "probes/df_probe.h"

void report_free_size(ControllerApp& app) { app.reply_size(getLoggerPartitionFreeSize); }

void report_total_size(ControllerApp& app) { app.reply_size(getLoggerPartitionTotalSize); }
