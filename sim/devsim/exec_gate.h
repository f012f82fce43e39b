// exec_gate.h - a box's init lets the device's tools start only once it
// has acted on the control requests written before them.
#pragma once

#include <string>

#include "common/file.h"

namespace devsim {

// Every exec of the program at |path| (the device's toybox, a mount of
// its own in the box) waits until allow_pending() is called: the folder
// device's tools wait for init themselves, the device's own cannot.  A
// gate that could not be set up lets everything through (ok() is false).
class ExecGate {
 public:
  ExecGate() = default;
  explicit ExecGate(const std::string& path);
  bool ok() const { return static_cast<bool>(fd_); }
  int fd() const { return fd_.get(); }
  // Lets every exec that waits go on.
  void allow_pending();

 private:
  sim::Fd fd_;
};

}  // namespace devsim
