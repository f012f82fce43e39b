// proc_fds.cpp - whether a process's descriptor holds a file.
#include "platform/proc_fds.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "platform/bounded.h"
#include "platform/direct_calls.h"
#include "platform/text_view.h"

namespace platform {

namespace {

// "/proc/", a pid, "/fd/" and a descriptor number.
constexpr size_t kFdPathSize = 48;
// What the link reads after the path of a file removed since it was
// opened: its writer still holds it.
constexpr char kDeleted[] = " (deleted)";

}  // namespace

bool fd_holds(pid_t pid, int fd, const char* target) {
  char link[kFdPathSize];
  char seen[PATH_MAX];
  if (pid <= 0 || fd < 0 || !bformat(link, "/proc/%d/fd/%d", static_cast<int>(pid), fd))
    return false;
  ssize_t n = direct_readlink(link, seen, sizeof(seen) - 1);
  size_t want = strlen(target);
  if (n < 0 || static_cast<size_t>(n) < want || !same_view(std::string_view(seen, want), target))
    return false;
  seen[n] = '\0';
  return seen[want] == '\0' || same_text(seen + want, kDeleted);
}

}  // namespace platform
