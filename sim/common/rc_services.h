// rc_services.h - the services of an init .rc file: who they run as.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

struct RcService {
  std::string name;
  std::vector<std::string> argv;  // the command and its arguments
  std::string user = "root";      // init's default
  std::vector<std::string> groups;  // the first is the group, the rest supplementary
  std::vector<std::string> capabilities;
  bool has_capabilities = false;  // a "capabilities" line, even an empty one
};

// The service blocks of an rc text, in order; comments and "on" blocks
// are passed over.
std::vector<RcService> parse_rc(std::string_view text);

// What a process of a service runs as: numeric ids and a capability mask.
struct Identity {
  uid_t uid = 0;
  std::vector<gid_t> gids;  // the group first
  uint64_t caps = 0;
  bool all_caps = false;    // root without a capabilities line keeps all
};

// The identity of |s|; nothing (and |error| says why) when it names a user,
// group or capability this device does not know.
std::optional<Identity> identity_of(const RcService& s, std::string* error);

// The capability of a name as init takes it ("SYS_PTRACE"); -1 if none.
int capability_number(std::string_view name);

// Why a box's init refuses to run |s| as root's child, or "" when it may:
// a service with no user line or "user root" (it would keep every
// capability) is refused, and so is a command that is not a program of
// the device's system partitions (/system/ or /system_ext/, no "..").
std::string service_refusal(const RcService& s);

// The commands of every "on TRIGGER" block of an rc text, in order, each
// as its words ("chown", "log", "log", "/logger").
std::vector<std::vector<std::string>> rc_actions(std::string_view text, std::string_view trigger);

}  // namespace sim
