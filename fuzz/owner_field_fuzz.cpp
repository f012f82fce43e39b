// Fuzzes the ls -al owner field and its trim: the field is 8 characters,
// a name of the line (the first after the mode that is not a number) cut
// and padded with blanks, and the trim keeps a prefix that ends in a digit
// (or is the two characters that always stay), dropping no digit.
#include <stdint.h>

#include <memory>
#include <string_view>

#include "files/owner_field.h"
#include "fuzz_support.h"

using fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);

  OwnerField owner = owner_field(line);
  std::string_view field = owner.view();
  check(field.empty() || field.size() == 8);
  check(owner.text[8] == '\0');
  if (!field.empty()) {
    // The name part occurs in the line right after a blank, and the rest is
    // the padding.
    size_t name_len = field.find(' ');
    if (name_len == std::string_view::npos) name_len = field.size();
    std::string_view name = field.substr(0, name_len);
    check(!name.empty());
    for (size_t i = name_len; i < field.size(); ++i) check(field[i] == ' ');
    size_t at = line.find(name);
    check(at != std::string_view::npos);
    bool all_digits = true;
    for (char c : name) all_digits = all_digits && fuzz::is_digit(c);
    check(!all_digits || name.size() == 8);
  }

  // The trim is also fed whole lines, as a cut buffer might be.
  for (std::string_view f : {field, line}) {
    std::string_view name = trim_owner_name(f);
    check(name.data() == f.data() && name.size() <= f.size() && name.size() <= 8);
    size_t kept = f.size() < 2 ? f.size() : 2;
    check(name.size() >= kept);
    if (name.size() > 2) check(fuzz::is_digit(name.back()));
    size_t end = f.size() < 8 ? f.size() : 8;
    for (size_t i = name.size(); i < end; ++i) check(i < 2 || !fuzz::is_digit(f[i]));
  }
  return 0;
}
