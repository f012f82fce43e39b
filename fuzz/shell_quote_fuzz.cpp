// Fuzzes the shell quoting: whenever a word is quoted, the shell's rules
// for single quotes read the output back as exactly that one word, and
// the output fits its buffer; a word is refused only for a zero byte or
// for want of room.
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "platform/shell_quote.h"

using fuzz::check;

namespace {

// Reads |s| as sh reads a word made of '...' runs and \-escaped
// characters; false when anything else (a blank, a $, an open quote) is
// in it, since the shell would then see more than one literal word.
bool unquote(std::string_view s, std::string* word) {
  word->clear();
  size_t i = 0;
  if (s.empty()) return false;
  while (i < s.size()) {
    if (s[i] == '\'') {
      size_t end = s.find('\'', i + 1);
      if (end == std::string_view::npos) return false;
      word->append(s.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (s[i] == '\\' && i + 1 < s.size()) {
      word->push_back(s[i + 1]);
      i += 2;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the buffer size, so short buffers are tried too.
  size_t room = data[0] * 4u;
  std::string_view word(reinterpret_cast<const char*>(data + 1), size - 1);
  std::unique_ptr<char[]> out(new char[room + 1]);
  out[room] = 'X';  // a guard byte past the buffer

  bool ok = platform::shell_quote(out.get(), room, word);
  check(out[room] == 'X');
  bool has_zero = word.find('\0') != std::string_view::npos;
  size_t quotes = 0;
  for (char c : word) quotes += c == '\'';
  size_t need = word.size() + 3 * quotes + 3;  // with the terminator
  check(ok == (!has_zero && need <= room));
  check(need <= platform::quoted_size(word.size()));
  if (room > 0 && !ok) check(out[0] == '\0');
  if (!ok) return 0;

  std::string_view quoted(out.get(), strlen(out.get()));
  check(quoted.size() + 1 == need);
  std::string back;
  check(unquote(quoted, &back));
  check(back == word);
  return 0;
}
