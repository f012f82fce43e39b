// text_view.h - the start of a text as a view, and the search of a text
// in another, without string_view::substr (whose out_of_range throw, an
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

// The length of the C string at |text|, looked for in its first |max|
// bytes (strnlen, without one more import).
inline size_t length_within(const char* text, size_t max) {
  size_t n = std::string_view(text, max).find('\0');
  return n < max ? n : max;
}
