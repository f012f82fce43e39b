// log_common.cpp - the one diagnostic call of privlog.
#include "platform/platform.h"

namespace platform {

void logE(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  android_log_vprint(kLogError, kLogTag, fmt, ap);
  va_end(ap);
}

}  // namespace platform
