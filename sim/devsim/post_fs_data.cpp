// post_fs_data.cpp - what a box's init does on post-fs-data: the commands
// of privlog.rc that concern the log partition.
#include "devsim/post_fs_data.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "common/android_ids.h"
#include "common/file.h"
#include "common/rc_services.h"

namespace devsim {

namespace {

// Goes through the post-fs-data commands of an rc text, carries out those with an argument at or
// under /logger, and returns one line for each with its outcome. run_post_fs_data passes a
// command's words to carry_out, which changes owners and modes through descriptors that
// open_parent and open_leaf help it reach. Outcomes travel as text, "" meaning done, and a command
// that fails does not stop the ones after it.
constexpr char kLogger[] = "/logger";
constexpr char kTrigger[] = "post-fs-data";
// init's mkdir without a mode.
constexpr mode_t kDefaultDirMode = 0755;

bool concerns_logger(const std::string& path) {
  // The slash in the prefix keeps out neighbours: /logger/a matches, /logger2 does not.
  return path == kLogger || path.rfind(std::string(kLogger) + "/", 0) == 0;
}

std::string join(const std::vector<std::string>& w) {
  std::string out;
  for (const std::string& s : w) out += (out.empty() ? "" : " ") + s;
  return out;
}

std::optional<mode_t> parse_mode(const std::string& s) {
  char* end = nullptr;
  unsigned long m = strtoul(s.c_str(), &end, 8);
  // Parsing is octal and must use up the whole word: 0770 passes, 0790 stops at the 9 and is
  // refused. An empty word also leaves end at the terminator, hence its own test.
  if (s.empty() || *end != '\0' || m > 07777) return std::nullopt;
  return static_cast<mode_t>(m);
}

// The parent folder of |path| opened step by step, no link followed; the
// last name goes to |leaf|.
sim::Fd open_parent(const std::string& path, std::string* leaf) {
  sim::Fd dir(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  size_t i = 1;
  for (;;) {
    size_t slash = path.find('/', i);
    std::string name = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (slash == std::string::npos) {
      *leaf = name;
      return dir;
    }
    // ".." is a real directory entry, not a link, so O_NOFOLLOW would let it climb out; it is
    // refused by name.
    if (name.empty() || name == "." || name == "..") {
      errno = EINVAL;
      return sim::Fd();
    }
    // O_NOFOLLOW guards just the last component of a path, which is why each openat gets a single
    // name.
    sim::Fd next(openat(dir.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return sim::Fd();
    dir = std::move(next);
    i = slash + 1;
  }
}

// The file itself, not through a link; FIFOs do not block, and the
// partition is mounted nodev, so no device node opens.
sim::Fd open_leaf(const std::string& path) {
  std::string leaf;
  sim::Fd parent = open_parent(path, &leaf);
  if (!parent) return parent;
  if (leaf.empty() || leaf == "." || leaf == "..") {
    errno = EINVAL;
    return sim::Fd();
  }
  // Opened for reading rather than with O_PATH, because fchmod and fchown refuse an O_PATH
  // descriptor.
  return sim::Fd(openat(parent.get(), leaf.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
}

std::string owner_error(const std::string& user, const std::string& group, uid_t* uid, gid_t* gid) {
  std::optional<uid_t> u = sim::android_id(user);
  // Without a group the user's name serves for both, so "chown log /logger/x" also sets the group
  // log.
  std::optional<uid_t> g = sim::android_id(group.empty() ? user : group);
  if (!u || !g) return "unknown user or group";
  *uid = *u;
  *gid = static_cast<gid_t>(*g);
  return "";
}

std::string failed(const char* what) { return std::string(what) + ": " + strerror(errno); }

// "" when done, else why not.
std::string carry_out(const std::vector<std::string>& w) {
  const std::string& cmd = w[0];
  if (cmd == "restorecon" || cmd == "restorecon_recursive") return "";  // no labels in a box
  if (cmd == "chmod" && w.size() == 3) {
    std::optional<mode_t> mode = parse_mode(w[1]);
    if (!mode) return "bad mode";
    sim::Fd fd = open_leaf(w[2]);
    if (!fd) return failed("open");
    return fchmod(fd.get(), *mode) == 0 ? "" : failed("fchmod");
  }
  if (cmd == "chown" && (w.size() == 3 || w.size() == 4)) {
    uid_t uid;
    gid_t gid;
    std::string bad = owner_error(w[1], w.size() == 4 ? w[2] : "", &uid, &gid);
    if (!bad.empty()) return bad;
    sim::Fd fd = open_leaf(w.back());
    if (!fd) return failed("open");
    return fchown(fd.get(), uid, gid) == 0 ? "" : failed("fchown");
  }
  if (cmd == "mkdir" && w.size() >= 2 && w.size() <= 5) {
    std::optional<mode_t> mode = w.size() >= 3 ? parse_mode(w[2]) : kDefaultDirMode;
    if (!mode) return "bad mode";
    uid_t uid = 0;
    gid_t gid = 0;
    if (w.size() >= 4) {
      std::string bad = owner_error(w[3], w.size() == 5 ? w[4] : w[3], &uid, &gid);
      if (!bad.empty()) return bad;
    }
    std::string leaf;
    sim::Fd parent = open_parent(w[1], &leaf);
    if (!parent) return failed("open");
    // An existing name is no failure: the steps below still give an existing folder its mode and
    // owner, while a file or link there fails the O_DIRECTORY open.
    if (mkdirat(parent.get(), leaf.c_str(), *mode) != 0 && errno != EEXIST) return failed("mkdir");
    sim::Fd fd(openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return failed("open");
    // mkdirat's mode is cut by the umask and ignored for an existing folder, so it is set again
    // here.
    if (fchmod(fd.get(), *mode) != 0) return failed("fchmod");
    return fchown(fd.get(), uid, gid) == 0 ? "" : failed("fchown");
  }
  return "not a command the box carries out";
}

}  // namespace

std::vector<std::string> run_post_fs_data(std::string_view rc_text) {
  std::vector<std::string> out;
  for (const std::vector<std::string>& w : sim::rc_actions(rc_text, kTrigger)) {
    bool named = false;
    // Starts after the command word; a match also guarantees that carry_out finds w[0].
    for (size_t i = 1; i < w.size(); ++i) named = named || concerns_logger(w[i]);
    if (!named) continue;
    std::string why = carry_out(w);
    // A refused command reads, for example, "init post-fs-data chmod 0790 /logger: bad mode"; one
    // that worked ends after its words.
    out.push_back("init post-fs-data " + join(w) + (why.empty() ? "" : ": " + why));
  }
  return out;
}

}  // namespace devsim
