// line_reader.h - whole lines of a tool's output, NUL bytes and all, and
// what the line readers of the tools' output take of one.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Hands out the lines read from a descriptor one at a time, through one
// fixed buffer and read(2) (no stdio: each stdio call would be one more
// import of the device binary).  Unlike fgets, next() neither cuts a line
// into pieces nor stops at a NUL byte, so a matcher sees what the tool
// printed.  A line longer than the buffer cannot be told apart from
// several lines; it is dropped and overlong() says so.
class LineReader {
 public:
  // Longer than any line a device tool prints for a path of PATH_MAX.
  static constexpr size_t kLineMax = 16 * 1024;

  // A reader of no descriptor (-1: a tool not started) is at its end.
  explicit LineReader(int fd) : fd_(fd), eof_(fd < 0) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line with its newline, when it had one; nothing at the end.
  // The view lives until the next call.
  std::optional<std::string_view> next();
  // One read as fgets(line, size) makes it: at most size - 1 bytes, up to
  // and including a newline, then a terminator; false at the end.
  bool gets(char* line, size_t size);
  // The byte the next read starts with, left to be read; -1 at the end.
  int peek();
  bool overlong() const { return overlong_; }
  // True when a read of the descriptor failed.
  bool failed() const { return failed_; }
  // True when the output ended without a read error.
  bool clean_end() const { return eof_ && !failed_; }

 private:
  // Reads more after what is held, moved to the buffer's start first (a
  // full buffer, which holds no newline, is dropped as an overlong line);
  // false at the end of the output or on an error.
  bool fill();

  int fd_;
  char buf_[kLineMax];
  size_t begin_ = 0, end_ = 0;
  bool eof_ = false, failed_ = false, overlong_ = false, skipping_ = false;
};

// What one fgets of |line| into a buffer of |size| bytes leaves there, as
// the C string a reader of that buffer sees: at most size - 1 bytes, and
// nothing from a NUL byte on.
std::string_view fgets_view(std::string_view line, size_t size);
// Whether |line| (its newline aside) holds |text|, as a fixed-string grep
// of the line finds it.  An empty text is in no line.
bool line_contains(std::string_view line, std::string_view text);
