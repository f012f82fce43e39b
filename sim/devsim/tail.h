// tail.h - reading the complete new lines of a growing file.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace devsim {

class Tail {
 public:
  // From |offset| on; at_end starts at the file's current end.
  Tail(std::string host_path, bool at_end);
  // The complete lines added since the last call, without newlines.
  std::vector<std::string> lines();
  // Just past the last line returned.
  off_t offset() const { return offset_; }

 private:
  std::string path_;
  off_t offset_ = 0;
};

}  // namespace devsim
