// line_reader.cpp - whole lines of a command's output, NUL bytes and all.
#include "platform/line_reader.h"

#include <string.h>

std::optional<std::string_view> LineReader::next() {
  for (;;) {
    const char* nl = static_cast<const char*>(memchr(buf_ + begin_, '\n', end_ - begin_));
    if (nl) {
      std::string_view line(buf_ + begin_, static_cast<size_t>(nl - (buf_ + begin_)) + 1);
      begin_ += line.size();
      return line;
    }
    if (eof_) {
      if (begin_ == end_) return std::nullopt;
      // The last line of output without its newline.
      std::string_view line(buf_ + begin_, end_ - begin_);
      begin_ = end_;
      return line;
    }
    if (begin_ > 0) {
      memmove(buf_, buf_ + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
    }
    if (end_ == sizeof(buf_)) {
      // No newline in a full buffer: drop up to the end of this line.
      overlong_ = true;
      end_ = 0;
      int c;
      while ((c = getc(in_)) != EOF && c != '\n') {
      }
      if (c == EOF) {
        eof_ = true;
        clean_end_ = !ferror(in_);
      }
      continue;
    }
    size_t n = fread(buf_ + end_, 1, sizeof(buf_) - end_, in_);
    end_ += n;
    if (n == 0) {
      eof_ = true;
      clean_end_ = !ferror(in_);
    }
  }
}

std::string_view fgets_view(std::string_view line, size_t size) {
  if (size == 0) return {};
  line = line.substr(0, size - 1);
  return line.substr(0, line.find('\0'));
}

bool line_contains(std::string_view line, std::string_view text) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return !text.empty() && line.find(text) != std::string_view::npos;
}
