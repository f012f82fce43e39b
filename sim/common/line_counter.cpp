// line_counter.cpp - counting the lines of a growing file that hold a text.
#include "common/line_counter.h"

#include <fcntl.h>
#include <stdio.h>

#include <string_view>

#include "common/file.h"
#include "common/safe_path.h"

namespace sim {

// Each call reads from offset_ to the end of the file into pending_, counts the complete lines
// that hold text_, and keeps the unfinished tail for the next call. When the file cannot be opened
// the earlier count stands.
long LineCounter::count() {
  File f(fdopen_owned(open_leaf(path_, O_RDONLY), "r"));
  if (!f) return lines_;
  if (fseeko(f.get(), offset_, SEEK_SET) == 0) {
    char buf[1 << 16];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), f.get())) > 0) {
      pending_.append(buf, n);
      offset_ += static_cast<off_t>(n);
    }
  }
  size_t start = 0, nl;
  while ((nl = pending_.find('\n', start)) != std::string::npos) {
    if (std::string_view(pending_).substr(start, nl - start).find(text_) != std::string_view::npos)
      ++lines_;
    start = nl + 1;
  }
  pending_.erase(0, start);
  return lines_;
}

}  // namespace sim
