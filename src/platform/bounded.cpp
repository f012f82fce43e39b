// bounded.cpp - formatting that never cuts silently.
#include "platform/bounded.h"

namespace platform {

bool bformat(BoundedBuffer into, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  bool ok = vbformat(into.buf, into.size, fmt, ap);
  va_end(ap);
  return ok;
}

}  // namespace platform
