// capture_files.cpp - not built yet.
#include "probes/capture_files.h"

int findOldestFileName(char*, size_t, const char*, const char*) { return -1; }
int findNewestFileName(char*, size_t, const char*, const char*) { return -1; }
int64_t get_file_size(const char*) { return 0; }
