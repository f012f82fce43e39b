// text_view.h - the start of a text as a view, the search of a character
// or a text in another and their order, without string_view::substr (whose out_of_range throw, an
// abort without exceptions, would come into the device binary with it)
// and string_view::find of a string (the library's search and its
// comparisons, copied in for each).
#pragma once

#include <cstddef>
#include <string_view>

// The first |n| characters of |text|, or all of it when it is shorter.
inline std::string_view head(std::string_view text, size_t n) {
  return std::string_view(text.data(), n < text.size() ? n : text.size());
}

// Whether |part| stands anywhere in |text|, as text.find(part) != npos
// (an empty part stands everywhere).
bool contains(std::string_view text, std::string_view part);

// Where |c| first stands in |text| at or after |from|, as text.find(c,
// from) gives it (npos when nowhere): a loop of its own, not the library's
// memchr, one import fewer.
size_t find_char(std::string_view text, char c, size_t from = 0);

// Whether |a| and |b| are the same bytes, as a == b: one body, where the
// library's operators are copied in for each kind of operand and compare
// through memcmp (and a loop of its own, not bcmp: one import fewer).
bool same_view(std::string_view a, std::string_view b);

// Whether the C strings |a| and |b| are the same text: strcmp(a, b) == 0
// without the import.
bool same_text(const char* a, const char* b);

// Whether |a| sorts before |b|, byte by byte as unsigned values, a prefix
// first: as a < b, without the library's memcmp (one import more).
bool sorts_before(std::string_view a, std::string_view b);

// The length of the C string at |text|, looked for in its first |max|
// bytes (strnlen, without one more import).
inline size_t length_within(const char* text, size_t max) {
  size_t n = find_char(std::string_view(text, max), '\0');
  return n < max ? n : max;
}
