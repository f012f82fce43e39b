// in_use_list.h - the names of held files, as one text searched by
// containment.
#pragma once

#include <cstddef>
#include <string_view>

// Up to 12 distinct name fields (each at most 40 characters) joined
// without separators.  An entry counts as in use when it occurs anywhere
// in the text, so a bare file name matches a held file's full path.
class InUseList {
 public:
  static constexpr size_t kMaxFields = 12;
  static constexpr size_t kMaxField = 40;
  static constexpr size_t kSize = 512;

  // Empty; each add() terminates the text again, so nothing past its end
  // is zeroed.
  InUseList() { text_[0] = '\0'; }

  // Appends |field| unless it already occurs in the text (an empty field
  // always does) or the list is full; true when appended.
  bool add(std::string_view field);
  bool full() const { return fields_ == kMaxFields; }
  bool contains(std::string_view entry) const;
  // The text, always terminated.
  const char* c_str() const { return text_; }

 private:
  char text_[kSize];
  size_t len_ = 0;
  size_t fields_ = 0;
};
