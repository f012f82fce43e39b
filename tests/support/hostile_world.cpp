// hostile_world.cpp - what a hostile-input run may and may not change in a
// device sandbox, and bounded runs of privlog in it.
#include "support/hostile_world.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace testing_support {
namespace hostile {

const std::string kCopyDir = "/data/data/com.kestronvel.logcopyservice/";
const char kOps[] = "/data/data/com.kestronvel.loggerservice/log_ops.txt";
const char kResult[] = "/data/data/com.kestronvel.loggerservice/result.txt";
const char kAppFlag[] = "/data/data/com.kestronvel.loggerservice/app_flag.txt";
const char kVictim[] = "/data/victim";

namespace {

// What privlog itself writes or may change, by device path.
const char* const kMayChange[] = {
    "/logger",
    "/data/data/com.kestronvel.logcopyservice",
    "/data/data/com.kestronvel.loggerservice",
    "/dev/log",
    "/dev/properties",
    "/dev/properties.log",
    "/dev/chown.log",
};

// A listed path covers itself and what lies below it, but not its siblings: "/dev/log/main"
// matches "/dev/log", while "/dev/log-x" does not. This is why "/dev/properties.log" needs its own
// entry beside "/dev/properties".
bool may_change(const std::string& device_path) {
  for (const char* p : kMayChange) {
    std::string prefix = p;
    if (device_path == prefix || device_path.rfind(prefix + "/", 0) == 0) return true;
  }
  return false;
}

// A file that cannot be opened reads as empty.
std::string slurp(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Fills the map depth first. The relative path is "" at the top and starts with "/" below it, so
// it can be appended to the host directory as it is. A directory that cannot be opened adds no
// entries and no failure.
void walk(const std::string& host_dir, const std::string& rel, Tree& out, bool whole_root) {
  DIR* d = opendir((host_dir + rel).c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string r = rel + "/" + name;
    // Skipping here also leaves out everything below the entry, since the recursion is never
    // reached.
    if (whole_root && may_change(r)) continue;
    std::string host = host_dir + r;
    struct stat st;
    // lstat describes a link itself, so a link to a directory is recorded but not entered, and a
    // link loop cannot trap the walk. An entry that is gone by now is passed over.
    if (lstat(host.c_str(), &st) != 0) continue;
    Node n;
    n.mode = st.st_mode;
    if (S_ISREG(st.st_mode)) {
      // Size is kept for regular files alone; for other types it stays 0, so a directory whose own
      // size changes does not count as changed.
      n.size = st.st_size;
      n.content = slurp(host);
    } else if (S_ISLNK(st.st_mode)) {
      char target[4096];
      ssize_t len = readlink(host.c_str(), target, sizeof(target));
      // readlink adds no terminating NUL, so the target's length must come from its result.
      if (len > 0) n.content.assign(target, static_cast<size_t>(len));
    }
    // For the whole root the key is the device path, "/data/victim"; for a single directory the
    // leading slash is dropped, so "/a/b" becomes "a/b".
    out[whole_root ? r : r.substr(1)] = n;
    if (S_ISDIR(st.st_mode)) walk(host_dir, r, out, whole_root);
  }
  closedir(d);
}

}  // namespace

Tree tree(const Sandbox& dev, const std::string& device_dir) {
  Tree t;
  walk(dev.path(device_dir), "", t, false);
  return t;
}

// The snapshot is taken here, so fixtures and tools outside the exempt paths must be in place
// first; a later use_toolbox() would show up as changes under /system/bin.
World::World(const Sandbox& dev) : dev_(dev) { walk(dev.root(), "", before_, true); }

// The first pass finds new and changed entries, the second those that are gone; a renamed file is
// therefore reported twice. The failures are not fatal, so one call lists every difference.
void World::expect_unchanged() const {
  Tree now;
  walk(dev_.root(), "", now, true);
  for (const auto& [path, node] : now) {
    auto it = before_.find(path);
    if (it == before_.end()) {
      ADD_FAILURE() << "appeared outside: " << printable(path);
    } else if (!(it->second == node)) {
      ADD_FAILURE() << "changed outside: " << printable(path);
    }
  }
  for (const auto& [path, node] : before_) {
    if (!now.count(path)) ADD_FAILURE() << "vanished outside: " << printable(path);
  }
}

void use_toolbox(const Sandbox& dev) {
  std::string toolbox = std::string(PRIVLOG_BIN_DIR) + "/privlog-toolbox";
  ASSERT_EQ(access(toolbox.c_str(), X_OK), 0) << "the simulator's toolbox is not built";
  for (const char* t : {"ls", "lsof", "cat"}) {
    std::string p = dev.path(std::string("/system/bin/") + t);
    // symlink() fails on an existing name, so the script installed there has to go first.
    unlink(p.c_str());
    ASSERT_EQ(symlink(toolbox.c_str(), p.c_str()), 0) << t;
  }
  // Each marker creates a file such as "ran-id" at the root, which is not an exempt path, so
  // expect_unchanged() reports it. The full path to touch keeps the "touch" marker from calling
  // itself.
  for (const char* m : {"touch", "reboot", "x", "rm", "id"}) {
    dev.tool(m, std::string("/usr/bin/touch \"$PRIVLOG_ROOT/ran-") + m + "\"");
  }
}

int run_bounded(const Sandbox& dev, const std::vector<std::string>& args, const std::string& prefix,
                double limit_seconds) {
  // The shell takes the limit as $0 and the program with its arguments as "$@", so an argument
  // with blanks or newlines arrives whole and is never parsed as script. Through exec, limits set
  // by the prefix stay in force for privlog.
  std::vector<std::string> argv{"/bin/sh", "-c",
                                prefix + "\nexec /usr/bin/timeout -k 5 \"$0\" \"$@\"",
                                std::to_string(limit_seconds), PRIVLOG_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  // A UTF-8 locale around the command: the tools it runs must not see it.
  Sandbox::Result r =
      dev.run_program(argv, {{"PRIVLOG_TIME_SCALE", "0.001"}, {"LC_ALL", "C.UTF-8"}});
  return r.status;
}

// A link whose target is missing still counts as existing.
bool exists_node(const Sandbox& dev, const std::string& device_path) {
  struct stat st;
  return lstat(dev.path(device_path).c_str(), &st) == 0;
}

// Both maps must be keyed by relative name, so the partition's has to come from tree(). The check
// runs one way: a partition file without a copy is no failure.
void expect_copies_of(const Sandbox& dev, const Tree& partition) {
  for (const auto& [name, node] : tree(dev, kCopyDir)) {
    if (!S_ISREG(node.mode)) continue;
    auto src = partition.find(name);
    if (src == partition.end()) {
      ADD_FAILURE() << "a copy under a name the partition never had: " << printable(name);
      continue;
    }
    EXPECT_EQ(node.content, src->second.content) << printable(name);
  }
}

void expect_no_chown(const DeviceTools& tools) {
  for (const std::vector<std::string>& call : tools.chown_calls()) {
    std::string args;
    for (const std::string& a : call) args += printable(a) + " ";
    ADD_FAILURE() << "chown ran: " << args;
  }
}

std::string printable(const std::string& s) {
  std::string out;
  // The unsigned type keeps bytes from 0x80 up from turning negative, so the byte 0xc3 prints as
  // \xc3 and passes the range test correctly.
  for (unsigned char c : s) {
    if (c == '\n') {
      out += "\\n";
    } else if (c < 0x20 || c >= 0x7f) {
      char hex[8];
      snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace hostile
}  // namespace testing_support
