// Fuzzes the ls -al owner field, its trim and the entry's name: the field
// is 8 characters, a field of the line taken by position (the third when
// the second is a number, else the second) cut and padded with blanks; the
// trim keeps a prefix that ends in a digit (or is the two characters that
// always stay), dropping no digit; the name ends the line and follows a
// time and one blank; a name taken for a user's has only a user name's
// characters and begins with no "-".
#include <stdint.h>

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "files/owner_field.h"
#include "fuzz_support.h"

using fuzz::check;

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_number(std::string_view f) {
  for (char c : f) {
    if (!fuzz::is_digit(c)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::unique_ptr<char[]> copy(new char[size]);
  for (size_t i = 0; i < size; ++i) copy[i] = static_cast<char>(data[i]);
  std::string_view line(copy.get(), size);

  std::string_view text = line.substr(0, line.find('\0'));
  // The fields, split here on their own.
  std::vector<std::string_view> fields;
  for (size_t i = 0; i < text.size();) {
    while (i < text.size() && is_blank(text[i])) ++i;
    size_t begin = i;
    while (i < text.size() && !is_blank(text[i])) ++i;
    if (i > begin) fields.push_back(text.substr(begin, i - begin));
  }
  size_t at = fields.size() > 1 && is_number(fields[1]) ? 2 : 1;
  std::string_view want = at < fields.size() ? fields[at].substr(0, 8) : std::string_view();

  OwnerField owner = owner_field(line);
  std::string_view field = owner.view();
  check(field.empty() || field.size() == 8);
  check(owner.text[8] == '\0');
  check(field.substr(0, want.size()) == want);
  check(field.empty() == want.empty());
  for (size_t i = want.size(); i < field.size(); ++i) check(field[i] == ' ');

  std::optional<std::string_view> listed = listed_name(line);
  if (listed) {
    std::string_view body = text;
    if (!body.empty() && body.back() == '\n') body.remove_suffix(1);
    // The rest of the line, after one blank and a field shaped HH:MM that
    // is not the line's first.
    check(fuzz::within(*listed, body) && listed->data() + listed->size() == body.data() + body.size());
    size_t start = static_cast<size_t>(listed->data() - body.data());
    check(start >= 6 && body[start - 1] == ' ');
    std::string_view before = body.substr(0, start - 1);
    size_t colon = before.rfind(':');
    check(colon != std::string_view::npos && before.size() - colon == 3);
    check(fuzz::is_digit(before[colon + 1]) && fuzz::is_digit(before[colon + 2]) &&
          colon > 0 && fuzz::is_digit(before[colon - 1]));
    size_t blank = before.find_last_of(" \t\n\r", colon);
    check(blank != std::string_view::npos && blank + 3 >= colon);
    std::string_view ahead = before.substr(0, blank);
    check(ahead.find_first_not_of(" \t\n\r") != std::string_view::npos);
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
    // A name let through could never be read as an option or hold a
    // character a user's name has not.
    if (looks_like_user_name(name)) {
      check(!name.empty() && name[0] != '-');
      for (char c : name) {
        check(fuzz::is_digit(c) || c == '_' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
      }
    }
  }
  return 0;
}
