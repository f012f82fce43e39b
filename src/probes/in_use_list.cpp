// in_use_list.cpp - the names of held files, as one text searched by
// containment.
#include "probes/in_use_list.h"

#include <cstring>

#include "platform/text_view.h"

static_assert(InUseList::kMaxFields * InUseList::kMaxField < InUseList::kSize,
              "every field fits with the terminator");

bool InUseList::add(std::string_view field) {
  field = head(field, kMaxField);
  if (full() || contains(field)) return false;
  // A zero byte would end the text early and hide what follows.
  if (find_char(field, '\0') != std::string_view::npos) return false;
  memcpy(text_ + len_, field.data(), field.size());
  len_ += field.size();
  text_[len_] = '\0';
  ++fields_;
  return true;
}

bool InUseList::contains(std::string_view entry) const {
  return ::contains(std::string_view(text_, len_), entry);
}
