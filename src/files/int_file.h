// int_file.h - integer files: one native 4-byte int, nothing else.
//
// Every integer file is one of privlog's fixed files, read and written
// only as a regular file at the path itself (see files/regular_file.h).
#pragma once

#include <cstddef>
#include <cstdint>

// 1 when one whole item of |size| bytes was read, else -1.  A short file
// leaves the bytes it holds at the start of |buffer|.
int read_int_file(const char* path, void* buffer, size_t size);
// 0 when the first |size| bytes of |bytes| (at most its 4) were written
// and the file closed cleanly, else -1.  By value: no caller keeps the
// integer in memory for it.
int write_int_file(const char* path, int32_t bytes, size_t size = sizeof(int32_t));
