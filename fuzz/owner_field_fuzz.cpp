// Fuzzes the ls -al owner field and its trim: the field lies in columns
// 11 to 18 of the line, and the trim keeps a prefix that ends in a digit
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

  std::string_view field = owner_field(line);
  check(fuzz::within(field, line));
  check(field.size() <= 8);
  if (!field.empty()) check(field.data() == line.data() + 11);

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
