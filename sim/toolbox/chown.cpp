// chown.cpp - chown [-h] USER[:GROUP] PATH... with Android names or ids.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <string_view>

#include "common/android_ids.h"
#include "common/device_root.h"
#include "common/file.h"
#include "toolbox/tools.h"

namespace toolbox {

// Reads an optional -h and one owner, then gives that owner to each path in turn. Both names are
// turned into ids before a path is opened, so a bad name changes nothing. A path that fails is
// reported and makes the status 1, but the paths after it are still handled.
int chown_main(int argc, char** argv, const std::string& root) {
  int i = 1;
  bool no_follow = false;
  if (i < argc && strcmp(argv[i], "-h") == 0) {
    no_follow = true;
    ++i;
  }
  if (argc - i < 2) {
    fprintf(stderr, "usage: chown [-h] USER[:GROUP] PATH...\n");
    return 1;
  }
  std::string_view owner = argv[i++];
  size_t colon = owner.find(':');
  // Without a colon, find gives npos and substr takes the whole text as the user.
  std::string_view user = owner.substr(0, colon);
  std::string_view group = colon == std::string_view::npos ? "" : owner.substr(colon + 1);
  // An id of -1 tells the kernel to leave that owner as it is, so ":log" changes the group alone.
  uid_t uid = static_cast<uid_t>(-1);
  gid_t gid = static_cast<gid_t>(-1);
  if (!user.empty()) {
    auto id = sim::android_id(user);
    if (!id) {
      fprintf(stderr, "chown: bad user '%.*s'\n", static_cast<int>(user.size()), user.data());
      return 1;
    }
    uid = *id;
  }
  if (!group.empty()) {
    auto id = sim::android_id(group);
    if (!id) {
      fprintf(stderr, "chown: bad group '%.*s'\n", static_cast<int>(group.size()), group.data());
      return 1;
    }
    gid = *id;
  }
  if (user.empty() && group.empty()) {
    fprintf(stderr, "chown: bad owner '%s'\n", argv[i - 1]);
    return 1;
  }
  int rc = 0;
  for (; i < argc; ++i) {
    // The owner is set on what was opened: -h opens the link itself, and
    // the name cannot be swapped between looking and changing.
    std::string host = sim::to_host(root, argv[i]);
    // O_PATH needs no read permission on the file, and the empty name with AT_EMPTY_PATH makes
    // fchownat act on this descriptor.
    sim::Fd fd(open(host.c_str(), O_PATH | O_CLOEXEC | (no_follow ? O_NOFOLLOW : 0)));
    if (!fd || fchownat(fd.get(), "", uid, gid, AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW) != 0) {
      fprintf(stderr, "chown: %s: %s\n", argv[i], strerror(errno));
      rc = 1;
    }
  }
  return rc;
}

}  // namespace toolbox
