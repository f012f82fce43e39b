// device_root.h - mapping between device paths and the sandbox folder.
#pragma once

#include <string>
#include <string_view>

namespace sim {

// $PRIVLOG_ROOT, or "" when unset (device paths are then host paths).
std::string device_root();

// "/logger/x" -> ROOT/logger/x; relative paths stay as they are.
std::string to_host(std::string_view root, std::string_view device_path);

// ROOT/logger/x -> "/logger/x"; empty when |host_path| lies outside root.
// |root| should be canonical (see canonical_root), as the kernel reports
// canonical paths for open descriptors.
std::string to_device(std::string_view root, std::string_view host_path);

// realpath of the root, or the root as given when it cannot be resolved.
std::string canonical_root(const std::string& root);

}  // namespace sim
