// exec_as.cpp - a service started as its rc names it.
#include "devsim/exec_as.h"

#include <errno.h>
#include <grp.h>
#include <linux/capability.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "common/exec_args.h"

namespace devsim {

namespace {

// Starts a program under a given user, groups and capabilities. exec_as_argv packs the identity
// into text arguments, exec_as_main parses them in the new process, take switches to that identity
// and execv replaces the process, so both ends must agree on the format. With this word as CAPS,
// take is skipped and the process keeps the ids and capabilities it has.
constexpr char kAllCaps[] = "all";

// Asks the running kernel, which may know more or fewer capabilities than the headers; the
// header's value is the fallback.
int last_cap() {
  FILE* f = fopen("/proc/sys/kernel/cap_last_cap", "re");
  int n = CAP_LAST_CAP;
  if (f) {
    if (fscanf(f, "%d", &n) != 1) n = CAP_LAST_CAP;
    fclose(f);
  }
  return n;
}

bool fail(const char* what) {
  fprintf(stderr, "exec-as: %s: %s\n", what, strerror(errno));
  return false;
}

// Bounding set first (that needs SETPCAP, which root still has), then the
// ids with the capabilities kept across them, then the sets themselves.
bool take(uid_t uid, const std::vector<gid_t>& gids, uint64_t caps) {
  for (int c = 0; c <= last_cap(); ++c) {
    if (!(caps >> c & 1) && prctl(PR_CAPBSET_DROP, c, 0, 0, 0) != 0) return fail("capability bounding set");
  }
  // Without this, leaving uid 0 would empty the permitted set and capset could not bring it back.
  if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return fail("keepcaps");
  // The first gid is the primary group and the rest are supplementary, so gids must not be empty.
  // Groups come before the user because setresuid clears the effective capabilities these calls
  // need.
  if (setgroups(gids.size() - 1, gids.data() + 1) != 0) return fail("setgroups");
  if (setresgid(gids[0], gids[0], gids[0]) != 0) return fail("setgid");
  if (setresuid(uid, uid, uid) != 0) return fail("setuid");
  struct __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
  struct __user_cap_data_struct data[2] = {};
  // The kernel takes the 64 bits as two words, low one first: 0x1000000400 becomes 0x400 and 0x10.
  for (int i = 0; i < 2; ++i) {
    uint32_t word = static_cast<uint32_t>(caps >> (32 * i));
    // Raising an ambient capability below requires it to be both permitted and inheritable.
    data[i].effective = data[i].permitted = data[i].inheritable = word;
  }
  if (syscall(SYS_capset, &header, data) != 0) return fail("capset");
  // Ambient capabilities survive the execv of an ordinary file by a user other than root; the
  // other sets alone would not carry them over.
  for (int c = 0; c <= last_cap(); ++c) {
    if ((caps >> c & 1) && prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, c, 0, 0) != 0)
      return fail("ambient capabilities");
  }
  return true;
}

}  // namespace

// Uid 1000 with gids 1000 and 1007 and caps 0x400 gives "1000" "1000,1007" "0x400" ahead of the
// program's own arguments.
std::vector<std::string> exec_as_argv(const std::string& devsim, const sim::Identity& id,
                                      const std::vector<std::string>& argv) {
  std::string gids;
  for (gid_t g : id.gids) gids += (gids.empty() ? "" : ",") + std::to_string(g);
  char caps[32];
  snprintf(caps, sizeof(caps), "%#llx", static_cast<unsigned long long>(id.caps));
  std::vector<std::string> out{devsim, "exec-as", std::to_string(id.uid), gids,
                               id.all_caps ? kAllCaps : caps};
  out.insert(out.end(), argv.begin(), argv.end());
  return out;
}

int exec_as_main(const std::vector<std::string>& args) {
  if (args.size() < 4) {
    fprintf(stderr, "exec-as: UID GIDS CAPS PATH [ARG...]\n");
    return 2;
  }
  uid_t uid = static_cast<uid_t>(strtoul(args[0].c_str(), nullptr, 10));
  std::vector<gid_t> gids;
  // A comma leads on to the next number; any other text after a number ends the list, so the loop
  // cannot stand still.
  for (const char* p = args[1].c_str(); *p;) {
    char* end = nullptr;
    gids.push_back(static_cast<gid_t>(strtoul(p, &end, 10)));
    p = *end == ',' ? end + 1 : end;
    if (end == p && *p) break;
  }
  if (gids.empty()) return 2;
  // Base 0 lets strtoull read the 0x prefix. If any step of take fails, the program is not
  // started.
  if (args[2] != kAllCaps && !take(uid, gids, strtoull(args[2].c_str(), nullptr, 0))) return 126;
  // A box's init runs ahead of the machine; its services do not.
  setpriority(PRIO_PROCESS, 0, 0);
  std::vector<std::string> argv(args.begin() + 3, args.end());
  std::vector<char*> av = sim::exec_args(argv);
  // Returns only on failure, and does not search PATH.
  execv(av[0], av.data());
  fprintf(stderr, "exec-as: %s: %s\n", av[0], strerror(errno));
  return 127;
}

}  // namespace devsim
