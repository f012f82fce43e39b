// device_tools.cpp - stand-ins for the device's ls, lsof, df, chown and cat.
#include "support/device_tools.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <sstream>

namespace testing_support {

namespace {

constexpr char kOwners[] = "/dev/ls-owners";
constexpr char kDfOutput[] = "/dev/df-output";
constexpr char kChownLog[] = "/dev/chown.log";
constexpr char kChownAs[] = "/dev/chown-as";
constexpr char kLsofLayout[] = "/dev/lsof-layout";

// PATH holds only the sandbox's system/bin, so host tools are named in full.
// R is the sandbox root as the kernel names it (what /proc/*/fd links show).
constexpr char kRoot[] = "R=$(cd \"$PRIVLOG_ROOT\" && pwd -P) || exit 1\n";

constexpr char kLs[] = R"sh(long=0
case "$1" in -al|-la|-l) long=1; shift ;; esac
d="$1"
h="$R$d"
if [ ! -d "$h" ]; then
  if [ -e "$h" ] || [ -L "$h" ]; then /usr/bin/printf '%s\n' "$d"; exit 0; fi
  /usr/bin/printf 'ls: %s: No such file or directory\n' "$d" >&2
  exit 1
fi
cd "$h" || exit 1
[ $long = 0 ] && LC_ALL=C exec /bin/ls -1
base="${d%/}"
{ /usr/bin/printf '.\n..\n'; LC_ALL=C /bin/ls -1A; } | while IFS= read -r n; do
  set -- $(/usr/bin/stat -c '%A %s' -- "$n")
  o=root
  if [ -f "$R/dev/ls-owners" ]; then
    while IFS='	' read -r p w; do [ "$p" = "$base/$n" ] && o="$w"; done < "$R/dev/ls-owners"
  fi
  /usr/bin/printf '%-10s %-8s %-8s %8s 2024-01-01 00:00 %s\n' "$1" "$o" "$o" "$2" "$n"
done
)sh";

// The fixed columns: COMMAND 0-8, PID right-aligned in 10-14, USER, FD
// with mode and lock, TYPE, DEVICE, SIZE/OFF and NODE, NAME from 82.  The
// device's own layout has the same minimum widths and lets a longer
// command or pid widen its column; a blind lsof prints its header alone.
constexpr char kLsof[] = R"sh(layout=columns
[ -f "$R/dev/lsof-layout" ] && read -r layout < "$R/dev/lsof-layout"
f='%-9.9s %5s %-10.10s %4s%1s%1s %-7.7s %18s %9s %10s %s\n'
[ "$layout" = device ] && f='%-9s %5s %10.10s %4s%1s%1s %7s %18s %9s %10s %s\n'
/usr/bin/printf "$f" COMMAND PID USER FD ' ' ' ' TYPE DEVICE SIZE/OFF NODE NAME
[ "$layout" = blind ] && exit 0
/usr/bin/find /proc/[0-9]*/fd -mindepth 1 -maxdepth 1 -lname "$R/*" -printf '%h %f %l\n' \
    2>/dev/null |
while read -r fdd fd t; do
  pid=${fdd#/proc/}; pid=${pid%/fd}
  c=?
  read -r c 2>/dev/null < "/proc/$pid/comm"
  /usr/bin/printf "$f" "$c" "$pid" root "$fd" u ' ' REG 253,0 0 0 "${t#"$R"}"
done
)sh";

constexpr char kDf[] = R"sh([ -f "$R/dev/df-output" ] && exec /bin/cat "$R/dev/df-output"
exit 0
)sh";

// Each argument NUL-terminated, each call ended by a newline.
constexpr char kChown[] = R"sh(for a in "$@"; do /usr/bin/printf '%s\000' "$a"; done >> "$R/dev/chown.log"
/usr/bin/printf '\n' >> "$R/dev/chown.log"
[ "$(/usr/bin/id -u)" = 0 ] && [ -f "$R/dev/chown-as" ] || exit 0
read -r as < "$R/dev/chown-as"
n=$#
owner=0
for a in "$@"; do
  if [ $owner = 0 ]; then
    case "$a" in
      -*) set -- "$@" "$a" ;;
      *) set -- "$@" "$as"; owner=1 ;;
    esac
  else
    set -- "$@" "$R$a"
  fi
done
shift $n
exec /bin/chown "$@"
)sh";

constexpr char kCat[] = R"sh(n=$#
for a in "$@"; do
  case "$a" in /*) set -- "$@" "$R$a" ;; *) set -- "$@" "$a" ;; esac
done
shift $n
exec /bin/cat "$@"
)sh";

}  // namespace

DeviceTools::DeviceTools(const Sandbox& dev) : dev_(dev) {
  dev_.tool("ls", std::string(kRoot) + kLs);
  dev_.tool("lsof", std::string(kRoot) + kLsof);
  dev_.tool("df", std::string(kRoot) + kDf);
  dev_.tool("chown", std::string(kRoot) + kChown);
  dev_.tool("cat", std::string(kRoot) + kCat);
}

void DeviceTools::set_owner(const std::string& device_path, const std::string& owner) const {
  std::string text = dev_.exists(kOwners) ? dev_.read_file(kOwners) : "";
  dev_.write_file(kOwners, text + device_path + "\t" + owner + "\n");
}

void DeviceTools::set_df(const std::string& text) const { dev_.write_file(kDfOutput, text); }

void DeviceTools::set_lsof(LsofLayout layout) const {
  const char* word = layout == LsofLayout::kDevice ? "device"
                     : layout == LsofLayout::kBlind ? "blind"
                                                    : "columns";
  dev_.write_file(kLsofLayout, std::string(word) + "\n");
}

void DeviceTools::chown_as(uid_t uid, gid_t gid) const {
  dev_.write_file(kChownAs, std::to_string(uid) + ":" + std::to_string(gid) + "\n");
}

std::vector<std::vector<std::string>> DeviceTools::chown_calls() const {
  std::vector<std::vector<std::string>> calls;
  if (!dev_.exists(kChownLog)) return calls;
  std::string log = dev_.read_file(kChownLog);
  std::vector<std::string> call;
  std::string arg;
  for (size_t i = 0; i < log.size(); ++i) {
    if (log[i] == '\0') {
      call.push_back(arg);
      arg.clear();
    } else if (log[i] == '\n' && arg.empty()) {
      calls.push_back(call);
      call.clear();
    } else {
      arg += log[i];
    }
  }
  return calls;
}


void DeviceTools::count_runs(const std::string& tool) const {
  std::string host = dev_.path("/system/bin/" + tool);
  EXPECT_EQ(rename(host.c_str(), (host + ".real").c_str()), 0);
  dev_.tool(tool, "echo >> \"$PRIVLOG_ROOT/dev/runs-" + tool + "\"\nexec \"$PRIVLOG_ROOT/system/bin/" +
                      tool + ".real\" \"$@\"");
}

size_t DeviceTools::runs(const std::string& tool) const {
  std::string path = "/dev/runs-" + tool;
  return dev_.exists(path) ? dev_.read_file(path).size() : 0;
}

}  // namespace testing_support
