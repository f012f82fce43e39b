// holders.h - processes that hold a file open.
#pragma once

// Pid of the first process lsof lists for |fileName|; -1 when none, 0 when
// the pid column holds no number.
int get_pid_by_file_name(const char* fileName);
// Kills the holder of |fileName|, if any, and waits briefly for it to go.
void kill_file_holder(const char* fileName);
