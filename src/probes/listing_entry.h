// listing_entry.h - which lines of an ls listing name a file.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// |piece| is one read of at most a line buffer's worth of output;
// |after_piece| says the read before it ended without a newline, so
// |piece| continues a line too long for the buffer.  Gives the entry name
// (the line without its newline) only for a whole line that names a file
// of the directory: not empty, not "." or "..", without "/".
std::optional<std::string_view> listing_entry(std::string_view piece, bool after_piece);
// True when |piece| ends its line, so the next read starts a new one.
bool ends_line(std::string_view piece);
// True when |piece| begins a line longer than a read of |buffer_size|
// bytes (the terminator included) can hold: it filled the read without its
// newline, and |next|, the character after it (-1 at the end of the
// output), is no newline either.
bool starts_overlong_line(std::string_view piece, size_t buffer_size, int next);
