// copy.h - byte copy of a file, handed over to the log copy app when the
// copy is a capture file.
#pragma once

// True when every byte was read and written and both files closed cleanly.
// Callers that only need a best-effort copy may ignore the result.
bool copyFile(const char* srcPath, const char* desPath);
// Fills the cached user name of the log copy app from a listing of its
// data directory.
void getLogCopyServiceUserIdName();
