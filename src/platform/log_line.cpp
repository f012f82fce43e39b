// log_line.cpp - cut and escape of a log message.
#include "platform/log_line.h"

#include <stdio.h>
#include <string.h>

#include "platform/text_view.h"

namespace platform {

size_t format_log_message(char (&msg)[1024], const char* fmt, va_list ap) {
  int n = vsnprintf(msg, sizeof(msg), fmt, ap);
  if (n < 0) {
    msg[0] = '\0';
    return 0;
  }
  // The log takes the message as a C string: a zero byte from a %c ends it.
  return length_within(msg, sizeof(msg) - 1);
}

size_t escape_log_message(std::string_view msg, char* out, size_t size) {
  if (size == 0) return 0;
  size_t o = 0;
  for (char c : msg) {
    const char* rep = c == '\\' ? "\\\\" : c == '\n' ? "\\n" : nullptr;
    size_t need = rep ? 2 : 1;
    if (o + need >= size) break;
    if (rep) {
      out[o++] = rep[0];
      out[o++] = rep[1];
    } else {
      out[o++] = c;
    }
  }
  out[o] = '\0';
  return o;
}

}  // namespace platform
