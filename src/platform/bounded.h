// bounded.h - formatting that never cuts silently.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <cstddef>

namespace platform {

// A character array and its size, taken at the call, so that one
// formatter serves every buffer size (a function per size would be copied
// into the binary once for each).
struct BoundedBuffer {
  template <size_t N>
  BoundedBuffer(char (&array)[N]) : buf(array), size(N) {}  // NOLINT: implicit by design
  char* buf;
  size_t size;
};

__attribute__((format(printf, 3, 0))) inline bool vbformat(char* buf, size_t size, const char* fmt,
                                                          va_list ap) {
  int n = vsnprintf(buf, size, fmt, ap);
  return n >= 0 && static_cast<size_t>(n) < size;
}

// snprintf into the array |into|; true only when the whole text fit.  A
// caller that gets false must not use the array as a path or a command.
bool bformat(BoundedBuffer into, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
