// shell_quote.cpp - one text as one single-quoted shell word.
#include "platform/shell_quote.h"

namespace platform {

bool shell_quote(char* out, size_t size, std::string_view word) {
  static constexpr std::string_view kQuote = "'\\''";
  size_t o = 0;
  auto put = [&](std::string_view s) {
    if (size - o <= s.size()) return false;  // keep a byte for the terminator
    for (char c : s) out[o++] = c;
    return true;
  };
  if (size == 0) return false;
  bool ok = put("'");
  for (size_t i = 0; ok && i < word.size(); ++i) {
    // A zero byte would end the command text inside the word.
    ok = word[i] != '\0' && (word[i] == '\'' ? put(kQuote) : put(word.substr(i, 1)));
  }
  ok = ok && put("'");
  out[ok ? o : 0] = '\0';
  return ok;
}

}  // namespace platform
