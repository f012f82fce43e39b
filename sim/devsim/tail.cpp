// tail.cpp - reading the complete new lines of a growing file.
#include "devsim/tail.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include "common/file.h"
#include "common/safe_path.h"

namespace devsim {

Tail::Tail(std::string host_path, bool at_end) : path_(std::move(host_path)) {
  struct stat st;
  if (at_end && stat(path_.c_str(), &st) == 0) offset_ = st.st_size;
}

std::vector<std::string> Tail::lines() {
  std::vector<std::string> out;
  sim::File f(sim::fdopen_owned(sim::open_leaf(path_, O_RDONLY), "r"));
  if (!f || fseeko(f.get(), offset_, SEEK_SET) != 0) return out;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), f.get())) > 0) data.append(buf, n);
  // A line still being written is left for the next call.
  size_t start = 0;
  for (size_t nl; (nl = data.find('\n', start)) != std::string::npos; start = nl + 1) {
    out.push_back(data.substr(start, nl - start));
  }
  offset_ += static_cast<off_t>(start);
  return out;
}

}  // namespace devsim
