// text_view.cpp - whether a text holds another, searched in one place.
#include "platform/text_view.h"

#include <string.h>

bool contains(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  for (size_t at = 0; text.size() - at >= part.size(); ++at) {
    if (text[at] == part[0] && memcmp(text.data() + at, part.data(), part.size()) == 0) return true;
  }
  return false;
}
