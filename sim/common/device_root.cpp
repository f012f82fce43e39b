// device_root.cpp - mapping between device paths and the sandbox folder.
#include "common/device_root.h"

#include <limits.h>
#include <stdlib.h>

namespace sim {

// Translates paths by adding or removing the root as a text prefix. An empty root means device
// paths are host paths, and trailing slashes are dropped because device paths bring their own.
std::string device_root() {
  const char* r = getenv("PRIVLOG_ROOT");
  std::string root = r ? r : "";
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (root == "/") root.clear();
  return root;
}

std::string to_host(std::string_view root, std::string_view device_path) {
  if (device_path.empty() || device_path[0] != '/') return std::string(device_path);
  std::string out(root);
  out += device_path;
  return out;
}

std::string to_device(std::string_view root, std::string_view host_path) {
  if (root.empty()) return std::string(host_path);
  if (host_path.substr(0, root.size()) != root) return "";
  std::string_view rest = host_path.substr(root.size());
  if (rest.empty()) return "/";
  if (rest[0] != '/') return "";  // ROOTX/... is not under ROOT
  return std::string(rest);
}

std::string canonical_root(const std::string& root) {
  if (root.empty()) return root;
  char buf[PATH_MAX];
  if (!realpath(root.c_str(), buf)) return root;
  std::string out = buf;
  // A root of "/" must become empty: to_device would strip it from "/logger/x", find no slash
  // before "logger/x" and take the path as outside the root.
  return out == "/" ? "" : out;
}

}  // namespace sim
