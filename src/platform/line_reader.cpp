// line_reader.cpp - whole lines of a command's output, NUL bytes and all.
#include "platform/line_reader.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "platform/direct_calls.h"
#include "platform/text_view.h"

bool LineReader::fill() {
  if (eof_) return false;
  if (begin_ > 0) {
    // Forward, byte by byte: the part kept starts after where it goes.
    for (size_t i = begin_; i < end_; ++i) buf_[i - begin_] = buf_[i];
    end_ -= begin_;
    begin_ = 0;
  }
  if (end_ == sizeof(buf_)) {
    // No newline in a full buffer: next() drops up to the end of this line.
    overlong_ = skipping_ = true;
    end_ = 0;
  }
  ssize_t n;
  while ((n = platform::direct_read(fd_, buf_ + end_, sizeof(buf_) - end_)) < 0 && errno == EINTR) {
  }
  if (n > 0) {
    end_ += static_cast<size_t>(n);
    return true;
  }
  eof_ = true;
  failed_ = n < 0;
  return false;
}

std::optional<std::string_view> LineReader::next() {
  for (;;) {
    size_t nl = find_char(std::string_view(buf_ + begin_, end_ - begin_), '\n');
    if (nl != std::string_view::npos) {
      size_t start = begin_;
      begin_ += nl + 1;
      // The end of a line too long to hold: dropped with the rest of it.
      if (skipping_) {
        skipping_ = false;
        continue;
      }
      return std::string_view(buf_ + start, begin_ - start);
    }
    if (!fill()) {
      // The last line of output without its newline.
      if (begin_ == end_ || skipping_) return std::nullopt;
      std::string_view line(buf_ + begin_, end_ - begin_);
      begin_ = end_;
      return line;
    }
  }
}

bool LineReader::gets(char* line, size_t size) {
  size_t n = 0;
  while (n + 1 < size && (begin_ < end_ || fill())) {
    char c = buf_[begin_++];
    line[n++] = c;
    if (c == '\n') break;
  }
  if (size > 0) line[n] = '\0';
  return n > 0;
}

int LineReader::peek() {
  if (begin_ == end_ && !fill()) return -1;
  return static_cast<unsigned char>(buf_[begin_]);
}

std::string_view fgets_view(std::string_view line, size_t size) {
  if (size == 0) return {};
  line = head(line, size - 1);
  return head(line, find_char(line, '\0'));
}

bool line_contains(std::string_view line, std::string_view text) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return !text.empty() && contains(line, text);
}
