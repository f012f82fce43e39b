// int_file.h - integer files: one native 4-byte int, nothing else.
#pragma once

#include <cstddef>

// Whether a symbolic link at the path itself may be followed.  Files in a
// directory that an app can write are opened with NoFollow, so a planted
// link cannot redirect a root read or write to another file.
enum class Links { Follow, NoFollow };

// 1 when one whole item of |size| bytes was read, else -1.  A short file
// leaves the bytes it holds at the start of |buffer|.
int read_int_file(const char* path, void* buffer, size_t size, Links links = Links::Follow);
// 0 when one whole item was written and the file closed cleanly, else -1.
int write_int_file(const char* path, const void* buffer, size_t size, Links links = Links::Follow);
