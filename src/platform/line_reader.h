// line_reader.h - whole lines of a tool's output, NUL bytes and all, and
// what the line readers of the tools' output take of one.
#pragma once

#include <stdio.h>

#include <cstddef>
#include <optional>
#include <string_view>

// Hands out the lines of a stream one at a time.  Unlike fgets it neither
// cuts a line into pieces nor stops at a NUL byte, so a matcher sees what
// the tool printed.  A line longer than the buffer cannot be told apart
// from several lines; it is dropped and overlong() says so.
class LineReader {
 public:
  // Longer than any line a device tool prints for a path of PATH_MAX.
  static constexpr size_t kLineMax = 16 * 1024;

  explicit LineReader(FILE* in) : in_(in) {}
  // The next line with its newline, when it had one; nothing at the end.
  // The view lives until the next call.
  std::optional<std::string_view> next();
  bool overlong() const { return overlong_; }
  // True when the stream ended without a read error.
  bool clean_end() const { return clean_end_; }

 private:
  FILE* in_;
  char buf_[kLineMax];
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false, overlong_ = false, clean_end_ = false;
};

// What one fgets of |line| into a buffer of |size| bytes leaves there, as
// the C string a reader of that buffer sees: at most size - 1 bytes, and
// nothing from a NUL byte on.
std::string_view fgets_view(std::string_view line, size_t size);
// Whether |line| (its newline aside) holds |text|, as a fixed-string grep
// of the line finds it.  An empty text is in no line.
bool line_contains(std::string_view line, std::string_view text);
