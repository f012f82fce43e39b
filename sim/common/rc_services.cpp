// rc_services.cpp - the services of an init .rc file: who they run as.
#include "common/rc_services.h"

#include <linux/capability.h>

#include "common/android_ids.h"

namespace sim {

namespace {

// Turns rc text into service records and trigger commands, and a service record into the ids and
// capabilities it runs with. parse_rc and rc_actions share one line walker and differ in the state
// they keep between lines: whether the current block is a service, or an "on" block of the wanted
// trigger. identity_of then resolves the names in a parsed service, while service_refusal judges
// the same record by its user and command path.
std::vector<std::string> words(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

struct CapName {
  const char* name;
  int number;
};
constexpr CapName kCaps[] = {
    {"CHOWN", CAP_CHOWN},         {"DAC_OVERRIDE", CAP_DAC_OVERRIDE},
    {"DAC_READ_SEARCH", CAP_DAC_READ_SEARCH}, {"FOWNER", CAP_FOWNER},
    {"FSETID", CAP_FSETID},       {"KILL", CAP_KILL},
    {"SETGID", CAP_SETGID},       {"SETUID", CAP_SETUID},
    {"SETPCAP", CAP_SETPCAP},     {"NET_ADMIN", CAP_NET_ADMIN},
    {"NET_RAW", CAP_NET_RAW},     {"IPC_LOCK", CAP_IPC_LOCK},
    {"SYS_PTRACE", CAP_SYS_PTRACE}, {"SYS_ADMIN", CAP_SYS_ADMIN},
    {"SYS_NICE", CAP_SYS_NICE},   {"SYS_RESOURCE", CAP_SYS_RESOURCE},
    {"SYS_TIME", CAP_SYS_TIME},   {"SYSLOG", CAP_SYSLOG},
    {"AUDIT_WRITE", CAP_AUDIT_WRITE}, {"BLOCK_SUSPEND", CAP_BLOCK_SUSPEND},
    {"WAKE_ALARM", CAP_WAKE_ALARM}, {"NET_BIND_SERVICE", CAP_NET_BIND_SERVICE},
};

// Calls |f| with the words of each command line of |text|: blank lines
// and comments are no commands.
template <typename F>
void for_each_command(std::string_view text, F f) {
  // A final newline leaves one more, empty line, which yields no words; without a newline, start
  // moves past the size to end the loop.
  for (size_t start = 0; start <= text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
    std::vector<std::string> w = words(line);
    if (!w.empty() && w[0][0] != '#') f(std::move(w));
  }
}

}  // namespace

std::vector<RcService> parse_rc(std::string_view text) {
  std::vector<RcService> out;
  bool in_service = false;
  for_each_command(text, [&](std::vector<std::string> w) {
    if (w[0] == "service" && w.size() >= 3) {
      RcService s;
      s.name = w[1];
      s.argv.assign(w.begin() + 2, w.end());
      out.push_back(std::move(s));
      in_service = true;
    } else if (w[0] == "on" || w[0] == "service" || w[0] == "import") {
      // A "service" line with fewer than three words also lands here, so the options under it do
      // not change the service before it.
      in_service = false;
    } else if (in_service && w[0] == "user" && w.size() == 2) {
      out.back().user = w[1];
    } else if (in_service && w[0] == "group") {
      out.back().groups.assign(w.begin() + 1, w.end());
    } else if (in_service && w[0] == "capabilities") {
      out.back().capabilities.assign(w.begin() + 1, w.end());
      // Tells an empty capabilities line from an absent one; both leave the list empty, but
      // identity_of treats them differently for root.
      out.back().has_capabilities = true;
    }
  });
  return out;
}

std::string service_refusal(const RcService& s) {
  // A service without a user line is caught too, since RcService starts with user "root".
  if (s.user == "root" || s.user == "0")
    return "service " + s.name + " would run as root (user " + s.user + ")";
  const std::string& cmd = s.argv.empty() ? std::string() : s.argv[0];
  bool device_path = cmd.rfind("/system/", 0) == 0 || cmd.rfind("/system_ext/", 0) == 0;
  // An empty command has no device path, so the test ends before back() is called on an empty
  // string.
  if (!device_path || cmd.find("/../") != std::string::npos || cmd.find("/./") != std::string::npos ||
      cmd.back() == '/')
    return "service " + s.name + " runs " + (cmd.empty() ? "nothing" : cmd) +
           ", not a program under /system/ or /system_ext/";
  return "";
}

std::vector<std::vector<std::string>> rc_actions(std::string_view text, std::string_view trigger) {
  std::vector<std::vector<std::string>> out;
  bool in_block = false;
  for_each_command(text, [&](std::vector<std::string> w) {
    if (w[0] == "on" || w[0] == "service" || w[0] == "import") {
      // Only a block with the trigger as its single word matches; "on boot && property:a=b" does
      // not match "boot". Several matching blocks add to one list.
      in_block = w[0] == "on" && w.size() == 2 && w[1] == trigger;
      return;
    }
    if (in_block) out.push_back(std::move(w));
  });
  return out;
}

// Names match exactly, in upper case and without "CAP_"; a name outside the table gives -1, which
// must not reach a shift.
int capability_number(std::string_view name) {
  for (const CapName& c : kCaps) {
    if (name == c.name) return c.number;
  }
  return -1;
}

std::optional<Identity> identity_of(const RcService& s, std::string* error) {
  Identity id;
  std::optional<uid_t> uid = android_id(s.user);
  if (!uid) {
    *error = "unknown user " + s.user;
    return std::nullopt;
  }
  id.uid = *uid;
  // Without a group line init keeps the service in root's group.
  for (const std::string& g : s.groups.empty() ? std::vector<std::string>{"root"} : s.groups) {
    std::optional<uid_t> gid = android_id(g);
    if (!gid) {
      *error = "unknown group " + g;
      return std::nullopt;
    }
    // The order of the group line is kept, because the first id becomes the main group.
    id.gids.push_back(static_cast<gid_t>(*gid));
  }
  for (const std::string& c : s.capabilities) {
    int n = capability_number(c);
    if (n < 0) {
      *error = "unknown capability " + c;
      return std::nullopt;
    }
    // The one must be 64 bits wide: CAP_SYSLOG is 34, beyond the range of an int shift.
    id.caps |= uint64_t{1} << n;
  }
  // Here caps stays 0 while all_caps is true, so a user of Identity has to look at both. Root with
  // an empty capabilities line gets 0 and false.
  id.all_caps = id.uid == 0 && !s.has_capabilities;
  return id;
}

}  // namespace sim
