// exec_gate.cpp - a box's init lets the device's tools start only once it
// has acted on the control requests written before them.
#include "devsim/exec_gate.h"

#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace devsim {

ExecGate::ExecGate(const std::string& path)
    : fd_(fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC)) {
  // The mount of that one file: execs of the same program elsewhere (other
  // boxes share the cached binary) are not this box's.
  if (fd_ && fanotify_mark(fd_.get(), FAN_MARK_ADD | FAN_MARK_MOUNT, FAN_OPEN_EXEC_PERM, AT_FDCWD, path.c_str()) != 0)
    fd_.reset();
}

void ExecGate::allow_pending() {
  if (!fd_) return;
  alignas(struct fanotify_event_metadata) char buf[4096];
  for (ssize_t n; (n = read(fd_.get(), buf, sizeof(buf))) > 0;) {
    auto* m = reinterpret_cast<struct fanotify_event_metadata*>(buf);
    for (; FAN_EVENT_OK(m, n); m = FAN_EVENT_NEXT(m, n)) {
      if (m->fd < 0) continue;
      struct fanotify_response r = {m->fd, FAN_ALLOW};
      ssize_t w = write(fd_.get(), &r, sizeof(r));
      (void)w;  // a response that fails is an allow once the gate closes
      close(m->fd);
    }
  }
}

}  // namespace devsim
