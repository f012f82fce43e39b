// Fuzzes the in-use list with the name fields of newline-separated lines:
// the text never outgrows its buffer, holds at most 12 fields, is exactly
// the accepted fields joined, and contains every field it was given
// until it filled up.
#include <stdint.h>
#include <string.h>

#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "probes/in_use_list.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  InUseList list;
  std::string joined;
  size_t accepted = 0;
  while (!input.empty()) {
    size_t end = input.find('\n');
    std::string_view field = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

    bool was_full = list.full();
    bool had_zero = field.substr(0, InUseList::kMaxField).find('\0') != std::string_view::npos;
    bool added = list.add(field);
    if (added) {
      joined.append(field.substr(0, InUseList::kMaxField));
      ++accepted;
    }
    if (!was_full && !had_zero) check(list.contains(field.substr(0, InUseList::kMaxField)));
    check(strlen(list.c_str()) == joined.size());
    check(joined.size() < InUseList::kSize);
    check(list.c_str() == joined);
    check(accepted <= InUseList::kMaxFields);
    check(list.full() == (accepted == InUseList::kMaxFields));
  }
  return 0;
}
