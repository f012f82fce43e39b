// text_view.cpp - searches and the order of texts, each in one place.
#include "platform/text_view.h"

#include <string.h>

// Plain byte loops, where contains slides a window along the text and leaves each comparison to
// same_view. Views are bounded by size, so a zero byte counts as content; same_text stops at one.
size_t find_char(std::string_view text, char c, size_t from) {
  for (size_t at = from; at < text.size(); ++at) {
    if (text[at] == c) return at;
  }
  return std::string_view::npos;
}

bool same_view(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

bool same_text(const char* a, const char* b) {
  for (; *a == *b; ++a, ++b) {
    if (*a == '\0') return true;
  }
  return false;
}

bool sorts_before(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

bool contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  // With a non-empty part the loop ends by at == text.size(), so the subtraction cannot wrap: 5
  // characters and a part of 2 try 0 to 3.
  for (size_t at = 0; text.size() - at >= part.size(); ++at) {
    if (same_view(std::string_view(text.data() + at, part.size()), part)) return true;
  }
  return false;
}
