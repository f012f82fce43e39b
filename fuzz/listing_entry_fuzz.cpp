// Fuzzes the listing reader with ls output read through fgets into a line
// buffer, as the finders read it: every entry it gives is a whole line of
// the output that names a file (not empty, ".", ".." or holding "/"), and
// every such line short enough for the buffer is given; a line is told too
// long for the buffer exactly when it has more than 254 characters.
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "probes/listing_entry.h"

using fuzz::check;

namespace {

constexpr size_t kLineSize = 255;

bool names_a_file(std::string_view s) {
  return !s.empty() && s != "." && s != ".." && s.find('/') == std::string_view::npos &&
         s.find('\0') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string output(reinterpret_cast<const char*>(data), size);
  // The lines a reader of the whole output would see, each with its newline.
  std::vector<std::string> want;
  size_t overlong = 0;  // lines, the last one without newline too, past 254
  for (size_t b = 0, e; b < output.size(); b = e + 1) {
    e = output.find('\n', b);
    if ((e == std::string::npos ? output.size() : e) - b > kLineSize - 1) ++overlong;
    if (e == std::string::npos) break;  // a last line without newline is cut
    std::string l = output.substr(b, e - b);
    if (l.size() + 1 < kLineSize && names_a_file(l)) want.push_back(l);
  }

  FILE* in = fmemopen(output.data(), output.size(), "r");
  check(in != nullptr);
  std::vector<std::string> got;
  size_t told_overlong = 0;
  char line[kLineSize];
  bool after_piece = false;
  while (fgets(line, sizeof(line), in)) {
    // fgets keeps zero bytes; the finders see the text up to the first.
    std::string_view piece(line);
    int next = getc(in);
    if (next != EOF) ungetc(next, in);
    if (!after_piece && starts_overlong_line(piece, sizeof(line), next == EOF ? -1 : next))
      ++told_overlong;
    std::optional<std::string_view> entry = listing_entry(piece, after_piece);
    after_piece = !ends_line(piece);
    if (!entry) continue;
    check(fuzz::within(*entry, piece) && names_a_file(*entry));
    got.emplace_back(*entry);
  }
  fclose(in);
  // A line with a zero byte may hide its end from the reader, so equality
  // holds only without them.
  if (output.find('\0') == std::string::npos) check(got == want && told_overlong == overlong);
  for (const std::string& g : got) check(output.find(g + "\n") != std::string::npos);
  return 0;
}
