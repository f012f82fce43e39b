// int_file.h - integer files: one native 4-byte int, nothing else.
//
// Every integer file is one of privlog's fixed files, read and written
// only as a regular file at the path itself (see files/regular_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

// One integer file read: rc is 1 when the whole integer was read, else -1;
// value holds the bytes read (a short file's at its start, the rest 0).
// Returned in registers, so no caller keeps the integer in memory.
struct IntRead {
  int32_t value;
  int32_t rc;
};
IntRead read_int_file(const char* path);
// 0 when the first |size| bytes of |bytes| were written and the file
// closed cleanly, else -1.  |size| is at most 4: the controller's child
// refuses a request of more before it gets here.  By value: no caller
// keeps the integer in memory for it.
int write_int_file(const char* path, int32_t bytes, size_t size = sizeof(int32_t));
