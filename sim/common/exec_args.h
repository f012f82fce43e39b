// exec_args.h - argument and environment vectors for posix_spawn.
#pragma once

#include <string>
#include <vector>

namespace sim {

// The strings of |v| as the null-terminated pointer array exec takes; it
// points into |v|, which must outlive it.
inline std::vector<char*> exec_args(const std::vector<std::string>& v) {
  std::vector<char*> p;
  p.reserve(v.size() + 1);
  for (const std::string& s : v) p.push_back(const_cast<char*>(s.c_str()));
  p.push_back(nullptr);
  return p;
}

}  // namespace sim
