// hostile_world.h - what a hostile-input run may and may not change in a
// device sandbox, and bounded runs of privlog in it.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/device_tools.h"
#include "support/sandbox.h"

namespace testing_support {
namespace hostile {

extern const std::string kCopyDir;  // the log copy app's directory, with "/"
extern const char kOps[];
extern const char kResult[];
extern const char kAppFlag[];
extern const char kVictim[];  // a file outside the partition and the apps

// One entry of a directory tree as lstat and its content show it.
struct Node {
  mode_t mode = 0;
  off_t size = 0;
  std::string content;  // file bytes, or a link's target
  bool operator==(const Node& o) const {
    return mode == o.mode && size == o.size && content == o.content;
  }
};
// Entries under |device_dir| by their path relative to it; links are not
// followed.
using Tree = std::map<std::string, Node>;
Tree tree(const Sandbox& dev, const std::string& device_dir);

// The whole device root except what privlog may change: the partition, the
// two app directories and the log, property and tool records.  Marker
// tools (touch, reboot, x, rm, id) leave a file at the root when run, so a
// command that a name smuggled in shows up here too.
class World {
 public:
  explicit World(const Sandbox& dev);
  void expect_unchanged() const;

 private:
  const Sandbox& dev_;
  Tree before_;
};

// The simulator's toolbox as ls, lsof and cat (it prints names as they
// are, newlines included), and the marker tools.  df and chown stay
// DeviceTools' fixed-output and recording stand-ins.
void use_toolbox(const Sandbox& dev);

// privlog with |args|, a tiny time scale and a limit on its run time;
// returns its exit status (124 when it had to be stopped).  |prefix| runs
// before it in the same shell (ulimit, trap).
int run_bounded(const Sandbox& dev, const std::vector<std::string>& args = {},
                const std::string& prefix = "", double limit_seconds = 30);

bool exists_node(const Sandbox& dev, const std::string& device_path);
// Each file in the log copy app's directory is a regular file named as an
// entry of |partition| (taken before the run) holding its bytes.
void expect_copies_of(const Sandbox& dev, const Tree& partition);
// No chown ran: the copies are the app's from their creation, so no name
// or owner word ever reaches a tool's arguments.
void expect_no_chown(const DeviceTools& tools);
// A name with its control characters made visible, for messages.
std::string printable(const std::string& s);

}  // namespace hostile
}  // namespace testing_support
