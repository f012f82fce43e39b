// fstab_line.cpp - one line of a device's fstab, as the box mounts it.
#include "common/fstab_line.h"

#include <sys/mount.h>

#include <vector>

namespace sim {

namespace {

// Splits an fstab line into its columns and sorts the options into mount flags and leftover text.
// parse_fstab_line uses one splitter twice, first for the blank-separated columns and then for the
// commas inside the fourth, and looks each option up in a table of flags. find_fstab_entry feeds
// it a text line by line and stops at the first entry whose mount point and type both match.
struct FlagName {
  const char* name;
  unsigned long flag;
};
// The options mount(8) turns into flags; the rest go to the file system.
constexpr FlagName kFlags[] = {
    {"ro", MS_RDONLY},       {"nosuid", MS_NOSUID},     {"nodev", MS_NODEV},
    {"noexec", MS_NOEXEC},   {"sync", MS_SYNCHRONOUS},  {"dirsync", MS_DIRSYNC},
    {"noatime", MS_NOATIME}, {"nodiratime", MS_NODIRATIME}, {"relatime", MS_RELATIME},
    {"lazytime", MS_LAZYTIME},
};

// With |runs| a stretch of blanks and tabs is one separator and |sep| is ignored; otherwise "a,,b"
// gives "a", "" and "b". The views point into |line| and must not outlive it.
std::vector<std::string_view> fields(std::string_view line, char sep, bool runs) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i <= line.size()) {
    if (runs) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
      // Trailing blanks add no empty field, so in this mode a field has at least one character and
      // f[0][0] below is valid.
      if (i == line.size()) break;
    }
    size_t start = i;
    while (i < line.size() && !(runs ? (line[i] == ' ' || line[i] == '\t') : line[i] == sep)) ++i;
    out.push_back(line.substr(start, i - start));
    ++i;
  }
  return out;
}

}  // namespace

std::optional<FstabEntry> parse_fstab_line(std::string_view line) {
  std::vector<std::string_view> f = fields(line, ' ', true);
  if (f.size() < 4 || f[0][0] == '#') return std::nullopt;
  FstabEntry e;
  e.device = f[0];
  e.mount_point = f[1];
  e.type = f[2];
  if (f.size() > 4) e.fs_mgr = f[4];
  for (std::string_view opt : fields(f[3], ',', false)) {
    if (opt.empty() || opt == "defaults") continue;
    bool known = false;
    for (const FlagName& n : kFlags) {
      if (opt == n.name) {
        e.flags |= n.flag;
        known = true;
      }
    }
    // "ro,barrier=1,discard" sets MS_RDONLY and leaves "barrier=1,discard" here, in the order
    // given.
    if (!known) e.data += (e.data.empty() ? "" : ",") + std::string(opt);
  }
  return e;
}

std::optional<FstabEntry> find_fstab_entry(std::string_view text, std::string_view mount_point,
                                           std::string_view type) {
  for (size_t start = 0; start < text.size();) {
    size_t nl = text.find('\n', start);
    std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    start = nl == std::string_view::npos ? text.size() : nl + 1;
    std::optional<FstabEntry> e = parse_fstab_line(line);
    if (e && e->mount_point == mount_point && e->type == type) return e;
  }
  return std::nullopt;
}

}  // namespace sim
