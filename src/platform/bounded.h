// bounded.h - formatting that never cuts silently.
#pragma once

#include <stdarg.h>
#include <stdio.h>

#include <cstddef>

namespace platform {

// snprintf into |buf|; true only when the whole text fit.  A caller that
// gets false must not use |buf| as a path or a command.
bool bformat(char* buf, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

template <size_t N>
bool bformat(char (&buf)[N], const char* fmt, ...) __attribute__((format(printf, 2, 3)));

__attribute__((format(printf, 3, 0))) inline bool vbformat(char* buf, size_t size, const char* fmt,
                                                          va_list ap) {
  int n = vsnprintf(buf, size, fmt, ap);
  return n >= 0 && static_cast<size_t>(n) < size;
}

template <size_t N>
bool bformat(char (&buf)[N], const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bool ok = vbformat(buf, N, fmt, ap);
  va_end(ap);
  return ok;
}

}  // namespace platform
