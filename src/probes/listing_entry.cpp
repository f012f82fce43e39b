// listing_entry.cpp - which lines of an ls listing name a file.
#include "probes/listing_entry.h"

#include "platform/text_view.h"

bool ends_line(std::string_view piece) { return !piece.empty() && piece.back() == '\n'; }

bool starts_overlong_line(std::string_view piece, size_t buffer_size, int next) {
  return !ends_line(piece) && piece.size() + 1 == buffer_size && next != -1 && next != '\n';
}

std::optional<std::string_view> listing_entry(std::string_view piece, bool after_piece) {
  // A piece of a longer line (or a last line cut without its newline) is
  // not a name: dropping its last character would make it another name.
  if (after_piece || !ends_line(piece)) return std::nullopt;
  piece.remove_suffix(1);
  if (piece.empty() || same_view(piece, ".") || same_view(piece, "..") ||
      find_char(piece, '/') != std::string_view::npos || find_char(piece, '\0') != std::string_view::npos)
    return std::nullopt;
  return piece;
}
