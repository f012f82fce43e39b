// shell_quote.h - one text as one single-quoted shell word.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Room a quoted word of |n| characters may take: every ' becomes '\'' (4
// characters), plus the two enclosing quotes and the terminator.
constexpr size_t quoted_size(size_t n) { return 4 * n + 3; }

// Writes |word| into |out| as '...' with each ' written as '\'', so the
// shell reads it back as exactly one word and expands nothing in it.
// False (and |out| empty) when the quoted word and its terminator do not
// fit in |size| bytes, or when |word| holds a zero byte.
bool shell_quote(char* out, size_t size, std::string_view word);

}  // namespace platform
