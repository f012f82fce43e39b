// Fuzzes the cut and escape of a log message: the escaped text is always
// one line, never overruns its buffer, and unescapes to a prefix of the
// message.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string_view>

#include "platform/log_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view msg(reinterpret_cast<const char*>(data), size > 1023 ? 1023 : size);
  char out[platform::kEscapedMax];
  size_t n = platform::escape_log_message(msg, out, sizeof(out));
  if (n >= sizeof(out) || out[n] != '\0') abort();
  if (memchr(out, '\n', n)) abort();
  // The whole cut message always fits.
  size_t m = 0;
  for (size_t i = 0; i < n; ++i, ++m) {
    char c = out[i];
    if (c == '\\') {
      if (++i >= n) abort();
      c = out[i] == 'n' ? '\n' : out[i];
    }
    if (m >= msg.size() || msg[m] != c) abort();
  }
  if (m != msg.size()) abort();
  return 0;
}
