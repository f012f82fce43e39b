// log_line.h - how one log message becomes one line of the sandbox log.
#pragma once

#include <stdarg.h>

#include <cstddef>
#include <string_view>

namespace platform {

// Formats like the log library: printf rules into a 1024-byte buffer, so
// the message is cut to 1023 bytes, and it ends at a zero byte that an
// argument put in, as the log library reads it.  Returns its length.
size_t format_log_message(char (&msg)[1024], const char* fmt, va_list ap)
    __attribute__((format(printf, 2, 0)));

// Writes |msg| into |out| with "\" as "\\" and a newline as "\n", so that
// one entry is always one line.  Returns the length written (always less
// than |size|); a message that would not fit is cut at a whole character.
size_t escape_log_message(std::string_view msg, char* out, size_t size);

// Upper bound of escape_log_message's output for a cut message.
constexpr size_t kEscapedMax = 2 * 1023 + 1;

}  // namespace platform
