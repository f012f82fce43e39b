// size_reply.h - size replies to the controller app, in whole megabytes.
#pragma once

void report_free_size();
void report_total_size();
