// line_counter.h - counting the lines of a growing file that hold a text.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

// Reads only what was appended since the last call, so a long run's log
// is read once in all; a line still being written is counted once whole.
class LineCounter {
 public:
  LineCounter(std::string host_path, std::string text)
      : path_(std::move(host_path)), text_(std::move(text)) {}
  // Lines holding the text so far.
  long count();

 private:
  std::string path_, text_, pending_;
  off_t offset_ = 0;
  long lines_ = 0;
};

}  // namespace sim
